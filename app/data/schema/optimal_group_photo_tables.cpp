/*
 * Creates the ogp_ tables and their indexes. The constants hold column lists for createTable, and
 * the two face tables are put together by faceTableBody from a head of their own, a common middle
 * and a common tail. Everything is created with kIfMissing, so a table that already exists keeps
 * its old columns, and a column added to a body here reaches existing databases only through a
 * migration step. The smaller create functions also work alone, as when
 * migrateOgpFaceReplacementsForBaked calls createOgpFaceReplacementsTable.
 */
#include "data/schema/face_table_body.h"
#include "data/schema/schema_helpers.h"
#include "data/schema/table_bodies.h"
#include "data/schema/table_creators.h"

namespace zv {

namespace {


// The three counts are ordinary stored columns that the table does not keep in step with the rows
// they count. primary_image_id has no REFERENCES clause, so the database neither checks it nor
// clears it when the image is deleted.
constexpr char kOgpProjects[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  description TEXT,
  path TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  image_count INTEGER DEFAULT 0,
  person_count INTEGER DEFAULT 0,
  cluster_count INTEGER DEFAULT 0,
  is_clustered INTEGER DEFAULT 0,
  primary_image_id INTEGER,
  auto_detect_closed_eye INTEGER NOT NULL DEFAULT 1)";

// Setting is_deleted keeps the row, so nothing cascades; faces and baked images go only when the
// row itself is deleted with foreign keys enforced.
constexpr char kOgpImages[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES ogp_projects(id) ON DELETE CASCADE,
  path TEXT NOT NULL,
  width INTEGER,
  height INTEGER,
  file_size INTEGER,
  created_at INTEGER NOT NULL,
  is_deleted INTEGER DEFAULT 0,
  is_reference_asset INTEGER NOT NULL DEFAULT 0,
  star_rating INTEGER NOT NULL DEFAULT 0,
  source_path TEXT)";

// Clusters and faces refer to each other. SQLite does not look for the parent table at creation,
// so ogp_clusters can come before ogp_faces. Both links are nullable and use SET NULL, so either
// row can be inserted first and outlive the other.
constexpr char kOgpClusters[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES ogp_projects(id) ON DELETE CASCADE,
  name TEXT,
  image_count INTEGER DEFAULT 0,
  representative_face_id INTEGER REFERENCES ogp_faces(id) ON DELETE SET NULL,
  is_isolated INTEGER DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL)";

// Ends in a comma because the common face columns follow it directly. kOgpFaceAnalysis opens with
// one for the same reason.
constexpr char kOgpFacesHead[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  image_id INTEGER NOT NULL REFERENCES ogp_images(id) ON DELETE CASCADE,
  cluster_id INTEGER REFERENCES ogp_clusters(id) ON DELETE SET NULL,
)";

// What the group photo learns of each face beyond the detection; the baked
// faces keep the same.
constexpr char kOgpFaceAnalysis[] = R"(,
  landmarks_106_json TEXT,
  has_closed_eye INTEGER NOT NULL DEFAULT 0,
  min_eye_open_prob REAL,
  head_pitch_deg REAL,
  head_yaw_deg REAL,
  head_roll_deg REAL,
  sharpness REAL)";

// UNIQUE on image_id allows one baked result per image, so a second insert for the same image
// fails unless the first row is replaced or updated.
constexpr char kOgpBakedImages[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  image_id INTEGER NOT NULL UNIQUE REFERENCES ogp_images(id) ON DELETE CASCADE,
  path TEXT NOT NULL,
  width INTEGER,
  height INTEGER,
  file_size INTEGER,
  baked_at INTEGER NOT NULL)";

// Deleting the baked image or the source image removes these rows, while losing the original face
// or the cluster only sets that link to null.
constexpr char kOgpBakedFacesHead[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  baked_image_id INTEGER NOT NULL REFERENCES ogp_baked_images(id) ON DELETE CASCADE,
  image_id INTEGER NOT NULL REFERENCES ogp_images(id) ON DELETE CASCADE,
  original_face_id INTEGER REFERENCES ogp_faces(id) ON DELETE SET NULL,
  cluster_id INTEGER REFERENCES ogp_clusters(id) ON DELETE SET NULL,
)";

// blend_seq has no default, so an insert has to supply it. Nothing makes it unique within an
// image; the table accepts two edits with the same number.
constexpr char kOgpAiInpaintEdits[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES ogp_projects(id) ON DELETE CASCADE,
  image_id INTEGER NOT NULL REFERENCES ogp_images(id) ON DELETE CASCADE,
  blend_seq INTEGER NOT NULL,
  selection_left REAL NOT NULL,
  selection_top REAL NOT NULL,
  selection_width REAL NOT NULL,
  selection_height REAL NOT NULL,
  crop_left REAL NOT NULL,
  crop_top REAL NOT NULL,
  crop_width REAL NOT NULL,
  crop_height REAL NOT NULL,
  upload_scale REAL NOT NULL DEFAULT 1.0,
  upload_patch_width INTEGER NOT NULL DEFAULT 0,
  upload_patch_height INTEGER NOT NULL DEFAULT 0,
  api_output_width INTEGER NOT NULL DEFAULT 0,
  api_output_height INTEGER NOT NULL DEFAULT 0,
  prompt TEXT NOT NULL,
  reference_path TEXT,
  patch_relpath TEXT NOT NULL,
  updated_at INTEGER NOT NULL)";

}  // namespace

void createOptimalGroupPhotoTables(SqliteConnection& db) {
  createTable(db, "ogp_projects", kOgpProjects, kIfMissing);
  createTable(db, "ogp_images", kOgpImages, kIfMissing);
  createTable(db, "ogp_clusters", kOgpClusters, kIfMissing);
  createTable(db, "ogp_faces", faceTableBody(kOgpFacesHead, FaceFeatureAt::afterBox, kOgpFaceAnalysis), kIfMissing);
  // SQLite does not index foreign key columns by itself. Without these indexes, deleting a
  // project, image or cluster would scan the whole child table for matching rows.
  createIndex(db, "idx_ogp_images_project_id", "ogp_images", "project_id", kIfMissing);
  createIndex(db, "idx_ogp_clusters_project_id", "ogp_clusters", "project_id", kIfMissing);
  createIndex(db, "idx_ogp_faces_image_id", "ogp_faces", "image_id", kIfMissing);
  createIndex(db, "idx_ogp_faces_cluster_id", "ogp_faces", "cluster_id", kIfMissing);
  createIndex(db, "idx_ogp_images_is_deleted", "ogp_images", "is_deleted", kIfMissing);
  createOgpBakedTables(db);
  createOgpFaceReplacementsTable(db);
  createOgpAiInpaintEditsTable(db);
}

void createOgpBakedTables(SqliteConnection& db) {
  createTable(db, "ogp_baked_images", kOgpBakedImages, kIfMissing);
  createIndex(db, "idx_ogp_baked_images_image", "ogp_baked_images", "image_id", kIfMissing);
  // Takes the same middle and tail as ogp_faces, so the two tables differ only in their head
  // columns.
  createTable(db, "ogp_baked_faces", faceTableBody(kOgpBakedFacesHead, FaceFeatureAt::afterBox, kOgpFaceAnalysis),
              kIfMissing);
  createIndex(db, "idx_ogp_baked_faces_image", "ogp_baked_faces", "image_id", kIfMissing);
  createIndex(db, "idx_ogp_baked_faces_baked_image", "ogp_baked_faces", "baked_image_id", kIfMissing);
}

void createOgpFaceReplacementsTable(SqliteConnection& db) {
  createTable(db, "ogp_face_replacements", kOgpFaceReplacementsBody, kIfMissing);
  createIndex(db, "idx_ogp_face_repl_project", "ogp_face_replacements", "project_id", kIfMissing);
  // A partial unique index: each face can be the target of one replacement, and rows with a null
  // target stay outside it. A second row with target_face_id 12 is refused, while rows that only
  // set target_baked_face_id are checked by the next index. Creation fails if the table already
  // holds duplicates, so a migration has to remove them first.
  createIndex(db, "idx_ogp_repl_target_face", "ogp_face_replacements", "target_face_id", kIfMissing, true,
              "target_face_id IS NOT NULL");
  createIndex(db, "idx_ogp_repl_target_baked", "ogp_face_replacements", "target_baked_face_id", kIfMissing, true,
              "target_baked_face_id IS NOT NULL");
}

void createOgpAiInpaintEditsTable(SqliteConnection& db) {
  createTable(db, "ogp_ai_inpaint_edits", kOgpAiInpaintEdits, kIfMissing);
  // With image_id first and blend_seq second, the edits of one image can be read in sequence
  // without a separate sort.
  createIndex(db, "idx_ogp_ai_inpaint_image", "ogp_ai_inpaint_edits", "image_id, blend_seq", kIfMissing);
  createIndex(db, "idx_ogp_ai_inpaint_project", "ogp_ai_inpaint_edits", "project_id", kIfMissing);
}

}  // namespace zv
