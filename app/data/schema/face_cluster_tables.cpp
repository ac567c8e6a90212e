/*
 * Creates the fc_ tables and their indexes on an open SQLite connection. The column lists are raw
 * strings that are passed as table bodies, and the two face tables build theirs through
 * faceTableBody from a head, the shared face columns and an optional tail. Ownership runs down
 * from fc_projects by ON DELETE CASCADE, while links that are merely informative fall back to
 * NULL. SQLite applies these foreign key actions only on connections where foreign key enforcement
 * is switched on.
 */
#include "data/schema/face_table_body.h"
#include "data/schema/schema_helpers.h"
#include "data/schema/table_bodies.h"
#include "data/schema/table_creators.h"

namespace zv {

namespace {

// The last two columns stand in the order in which migration steps 5 and 28 append them to older
// files. The counts are plain stored numbers that no constraint here ties to the rows they count.
constexpr char kFcProjects[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  description TEXT,
  path TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  image_count INTEGER DEFAULT 0,
  person_count INTEGER DEFAULT 0,
  cluster_count INTEGER DEFAULT 0,
  is_clustered INTEGER DEFAULT 0,
  is_file_name_auto_named INTEGER NOT NULL DEFAULT 0,
  is_scene_split INTEGER NOT NULL DEFAULT 0)";

constexpr char kFcImages[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES fc_projects(id) ON DELETE CASCADE,
  path TEXT NOT NULL,
  width INTEGER,
  height INTEGER,
  file_size INTEGER,
  created_at INTEGER NOT NULL,
  is_deleted INTEGER DEFAULT 0)";

// Clusters and faces point at each other: representative_face_id names a face, and cluster_id in
// fc_faces names a cluster. Both links are nullable, so a cluster can be inserted first, then its
// faces, and the representative set last. Step 6 adds named_cover_image_path to older files, where
// SQLite puts an added column last, so read columns by name and not by position.
constexpr char kFcClusters[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES fc_projects(id) ON DELETE CASCADE,
  name TEXT,
  image_count INTEGER DEFAULT 0,
  representative_face_id INTEGER REFERENCES fc_faces(id) ON DELETE SET NULL,
  is_isolated INTEGER DEFAULT 0,
  target_person_id INTEGER REFERENCES fc_target_persons(id) ON DELETE SET NULL,
  named_cover_image_path TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL)";

constexpr char kFcFacesHead[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  image_id INTEGER NOT NULL REFERENCES fc_images(id) ON DELETE CASCADE,
  cluster_id INTEGER REFERENCES fc_clusters(id) ON DELETE SET NULL,
)";

constexpr char kFcTargetPersonImages[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES fc_projects(id) ON DELETE CASCADE,
  path TEXT NOT NULL,
  width INTEGER,
  height INTEGER,
  file_size INTEGER,
  created_at INTEGER NOT NULL)";

constexpr char kFcTargetPersons[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES fc_projects(id) ON DELETE CASCADE,
  name TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL)";

// Ends in a comma and newline because the shared face columns follow directly.
constexpr char kFcTargetPersonFacesHead[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  target_person_id INTEGER NOT NULL REFERENCES fc_target_persons(id) ON DELETE CASCADE,
  target_person_image_id INTEGER NOT NULL REFERENCES fc_target_person_images(id) ON DELETE CASCADE,
)";

// Starts with a comma because the landmark columns end without one. The UNIQUE constraint allows
// one reference face per target person, so a second insert for the same person fails.
constexpr char kFcTargetPersonFacesTail[] = R"(,
  created_at INTEGER NOT NULL,
  UNIQUE(target_person_id))";

}  // namespace

void createFaceClusterTables(SqliteConnection& db) {
  const auto plain = IfNotExists::No;
  createTable(db, "fc_projects", kFcProjects, plain);
  createTable(db, "fc_images", kFcImages, plain);
  // The body refers to fc_faces and fc_target_persons, which are created further down. SQLite
  // accepts a reference to a table that does not exist yet and resolves it when rows are changed.
  createTable(db, "fc_clusters", kFcClusters, plain);
  createTable(db, "fc_faces", faceTableBody(kFcFacesHead, FaceFeatureAt::afterBox), plain);
  createIndex(db, "idx_fc_images_project_id", "fc_images", "project_id", plain);
  createIndex(db, "idx_fc_clusters_project_id", "fc_clusters", "project_id", plain);
  createIndex(db, "idx_fc_faces_image_id", "fc_faces", "image_id", plain);
  createIndex(db, "idx_fc_faces_cluster_id", "fc_faces", "cluster_id", plain);
  createIndex(db, "idx_fc_images_is_deleted", "fc_images", "is_deleted", plain);
  createTable(db, "fc_scene_clusters", kFcSceneClustersBody, plain);
  createIndex(db, "idx_fc_scene_clusters_project_id", "fc_scene_clusters", "project_id", plain);
  createTable(db, "fc_image_scenes", kFcImageScenesBody, plain);
  createTable(db, "fc_target_person_images", kFcTargetPersonImages, plain);
  createTable(db, "fc_target_persons", kFcTargetPersons, plain);
  createTable(db, "fc_target_person_faces",
              faceTableBody(kFcTargetPersonFacesHead, FaceFeatureAt::beforeBox, kFcTargetPersonFacesTail), plain);
  createIndex(db, "idx_fc_target_person_images_project_id", "fc_target_person_images", "project_id", plain);
  createIndex(db, "idx_fc_target_persons_project_id", "fc_target_persons", "project_id", plain);
  createIndex(db, "idx_fc_target_person_faces_target_person_id", "fc_target_person_faces", "target_person_id",
              plain);
  createIndex(db, "idx_fc_target_person_faces_target_person_image_id", "fc_target_person_faces",
              "target_person_image_id", plain);
}

}  // namespace zv
