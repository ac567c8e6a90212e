/*
 * Creates the gpr_ tables for a project, its group image, its id images and the faces found in the
 * group image. Every statement is of the create-if-missing kind, so the functions can run on a
 * file that already has some of the tables. The recycle table reuses the column text of the face
 * table, and the suppress table is made only through its own function, which migration step 8
 * calls.
 */
#include "data/schema/schema_helpers.h"
#include "data/schema/table_creators.h"

namespace zv {

namespace {


constexpr char kGprProjects[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  description TEXT,
  path TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  id_photo_count INTEGER NOT NULL DEFAULT 0,
  group_face_count INTEGER NOT NULL DEFAULT 0,
  gpr_adjacent_gap_ui INTEGER NOT NULL DEFAULT 25)";

// UNIQUE on project_id limits a project to one group image, so replacing it means updating or
// deleting the old row first.
constexpr char kGprGroupImage[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL UNIQUE REFERENCES gpr_projects(id) ON DELETE CASCADE,
  stored_path TEXT NOT NULL,
  width INTEGER,
  height INTEGER,
  created_at INTEGER NOT NULL)";

// The avatar box comes last and is nullable, matching step 2 of the migration, which appends these
// four columns to older tables.
constexpr char kGprIdImage[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES gpr_projects(id) ON DELETE CASCADE,
  display_name TEXT NOT NULL,
  stored_path TEXT NOT NULL,
  width INTEGER,
  height INTEGER,
  feature BLOB NOT NULL,
  created_at INTEGER NOT NULL,
  avatar_x REAL,
  avatar_y REAL,
  avatar_w REAL,
  avatar_h REAL)";

// Columns 1 to 15 of the recycle bin are those of the faces, in order.
constexpr char kGprGroupFace[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES gpr_projects(id) ON DELETE CASCADE,
  x REAL NOT NULL,
  y REAL NOT NULL,
  width REAL NOT NULL,
  height REAL NOT NULL,
  confidence REAL,
  feature BLOB NOT NULL,
  landmark_blob BLOB,
  grid_row INTEGER,
  grid_col INTEGER,
  matched_name TEXT,
  match_score REAL,
  id_image_id INTEGER REFERENCES gpr_id_image(id) ON DELETE SET NULL,
  updated_at INTEGER NOT NULL)";

constexpr char kGprGroupFaceSuppress[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES gpr_projects(id) ON DELETE CASCADE,
  x REAL NOT NULL,
  y REAL NOT NULL,
  width REAL NOT NULL,
  height REAL NOT NULL,
  created_at INTEGER NOT NULL)";

}  // namespace

// The suppress table is left out here on purpose of the schema: step 9 of the migration drops it
// and puts the recycle table in its place.
void createGroupPhotoRosterTables(SqliteConnection& db) {
  createTable(db, "gpr_projects", kGprProjects, kIfMissing);
  createTable(db, "gpr_group_image", kGprGroupImage, kIfMissing);
  createTable(db, "gpr_id_image", kGprIdImage, kIfMissing);
  createTable(db, "gpr_group_face", kGprGroupFace, kIfMissing);
  createIndex(db, "idx_gpr_group_image_project", "gpr_group_image", "project_id", kIfMissing);
  createIndex(db, "idx_gpr_id_image_project", "gpr_id_image", "project_id", kIfMissing);
  createIndex(db, "idx_gpr_group_face_project", "gpr_group_face", "project_id", kIfMissing);
  createGprGroupFaceRecycleTable(db);
}

void createGprGroupFaceRecycleTable(SqliteConnection& db) {
  // Appends deleted_at as column 16 to the fifteen face columns. A column added to kGprGroupFace
  // therefore lands in both tables of a new file and moves deleted_at along, while existing files
  // need a migration step for each table.
  createTable(db, "gpr_group_face_recycle", QString::fromLatin1(kGprGroupFace) + QStringLiteral(",\n  deleted_at INTEGER NOT NULL"),
              kIfMissing);
  createIndex(db, "idx_gpr_group_face_recycle_project", "gpr_group_face_recycle", "project_id", kIfMissing);
}

void createGprGroupFaceSuppressTable(SqliteConnection& db) {
  createTable(db, "gpr_group_face_suppress", kGprGroupFaceSuppress, kIfMissing);
  createIndex(db, "idx_gpr_group_face_suppress_project", "gpr_group_face_suppress", "project_id", kIfMissing);
}

}  // namespace zv
