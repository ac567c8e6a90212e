// Smart-pick, inpaint, portrait-matting and usage-tracking tables.
#include "data/schema/schema_helpers.h"
#include "data/schema/table_creators.h"

namespace zv {

namespace {


// UNIQUE on event_id means that a plain insert of an event already stored fails instead of queuing
// it twice.
constexpr char kTrackingEvents[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  event_id TEXT NOT NULL UNIQUE,
  payload TEXT NOT NULL,
  retry_count INTEGER DEFAULT 0,
  created_at INTEGER NOT NULL)";

// settings_json is NOT NULL without a default, so an insert must supply it. The two pick times
// stay NULL until they are written.
constexpr char kSpProjects[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  description TEXT,
  path TEXT NOT NULL,
  settings_json TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  total_photo_count INTEGER NOT NULL DEFAULT 0,
  normal_photo_count INTEGER NOT NULL DEFAULT 0,
  pick_session_state INTEGER NOT NULL DEFAULT 0,
  pick_started_at INTEGER,
  pick_completed_at INTEGER)";

// The m_ and ai_ columns hold the same five flags separately, so writing one set leaves the other
// as it was. A row with is_deleted set is still in the table, so queries have to filter on that
// flag themselves.
constexpr char kSpImages[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES sp_projects(id) ON DELETE CASCADE,
  path TEXT NOT NULL,
  width INTEGER,
  height INTEGER,
  file_size INTEGER,
  created_at INTEGER NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  m_closed_eye INTEGER NOT NULL DEFAULT 0,
  m_blur INTEGER NOT NULL DEFAULT 0,
  m_overexposure INTEGER NOT NULL DEFAULT 0,
  m_underexposure INTEGER NOT NULL DEFAULT 0,
  m_duplicate INTEGER NOT NULL DEFAULT 0,
  ai_closed_eye INTEGER NOT NULL DEFAULT 0,
  ai_blur INTEGER NOT NULL DEFAULT 0,
  ai_overexposure INTEGER NOT NULL DEFAULT 0,
  ai_underexposure INTEGER NOT NULL DEFAULT 0,
  ai_duplicate INTEGER NOT NULL DEFAULT 0,
  analysis_state INTEGER NOT NULL DEFAULT 0)";

// current_selected_image_id carries no foreign key, so deleting the selected image does not reset
// it. The default 0 matches no automatically assigned id, because those start at 1.
constexpr char kIpProjects[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  path TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  image_count INTEGER DEFAULT 0,
  current_selected_image_id INTEGER NOT NULL DEFAULT 0,
  brush_ratio REAL NOT NULL DEFAULT 0.15)";

constexpr char kIpImages[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES ip_projects(id) ON DELETE CASCADE,
  path TEXT NOT NULL,
  file_size INTEGER,
  created_at INTEGER NOT NULL)";

constexpr char kPmProjects[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  path TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  image_count INTEGER DEFAULT 0,
  current_selected_image_id INTEGER NOT NULL DEFAULT 0)";

// The last two columns are also added by step 50. A file that gets the table from step 49 has them
// already, and step 50 then changes nothing; it matters for files whose pm_images was made without
// them. SQLite demands a non-null default when a NOT NULL column is added to an existing table, so
// keep the defaults.
constexpr char kPmImages[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES pm_projects(id) ON DELETE CASCADE,
  path TEXT NOT NULL,
  file_size INTEGER,
  created_at INTEGER NOT NULL,
  background_index INTEGER NOT NULL DEFAULT 0,
  edge_adjust REAL NOT NULL DEFAULT 0,
  subject_offset_x REAL NOT NULL DEFAULT 0,
  subject_offset_y REAL NOT NULL DEFAULT 0,
  subject_scale REAL NOT NULL DEFAULT 1.0,
  has_preview INTEGER NOT NULL DEFAULT 0,
  preview_edge_adjust REAL NOT NULL DEFAULT 0,
  id_photo_crop_enabled INTEGER NOT NULL DEFAULT 0,
  id_photo_spec_id TEXT NOT NULL DEFAULT '')";

}  // namespace

void createTrackingTable(SqliteConnection& db) { createTable(db, "tracking_events", kTrackingEvents, kIfMissing); }

// Migration step 25 runs this. The project table comes first because the images refer to it.
void createSmartPickTables(SqliteConnection& db) {
  createTable(db, "sp_projects", kSpProjects, kIfMissing);
  createSpImagesTable(db);
}

// Kept apart from the project table because migration step 26 calls it alone. When step 25 has
// just run in the same upgrade, the table and both indexes exist and the second call leaves them
// alone.
void createSpImagesTable(SqliteConnection& db) {
  createTable(db, "sp_images", kSpImages, kIfMissing);
  createIndex(db, "idx_sp_images_project", "sp_images", "project_id", kIfMissing);
  createIndex(db, "idx_sp_images_deleted", "sp_images", "is_deleted", kIfMissing);
}

void createInpaintTables(SqliteConnection& db) {
  createTable(db, "ip_projects", kIpProjects, kIfMissing);
  createTable(db, "ip_images", kIpImages, kIfMissing);
  createIndex(db, "idx_ip_images_project_id", "ip_images", "project_id", kIfMissing);
}

void createPortraitMattingTables(SqliteConnection& db) {
  createTable(db, "pm_projects", kPmProjects, kIfMissing);
  createTable(db, "pm_images", kPmImages, kIfMissing);
  createIndex(db, "idx_pm_images_project_id", "pm_images", "project_id", kIfMissing);
}

}  // namespace zv
