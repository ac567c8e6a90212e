#pragma once

// Column lists of the tables that the migration ladder also builds itself
// (rebuilds through a temporary table, the scene tables of version 28).

namespace zv {

// New links are valid for three days (code 1) unless chosen otherwise; up
// to version 50 the columns defaulted to 4, never expiring.
inline constexpr char kPpProjectsBody[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  path TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  image_count INTEGER DEFAULT 0,
  selected_count INTEGER DEFAULT 0,
  preset_id INTEGER,
  pick_phase INTEGER NOT NULL DEFAULT 0,
  remote_pick_token TEXT,
  remote_pick_thumb_max_edge INTEGER NOT NULL DEFAULT 1280,
  remote_pick_token_validity INTEGER NOT NULL DEFAULT 1,
  remote_pick_token_expires_at INTEGER,
  remote_delivery_token TEXT,
  remote_delivery_token_expires_at INTEGER,
  remote_delivery_token_validity INTEGER NOT NULL DEFAULT 1,
  remote_delivery_root_path TEXT)";

inline constexpr char kFcSceneClustersBody[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES fc_projects(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL)";

// Many scenes per photo. The ladder recognises this form by the exact key
// clause "PRIMARY KEY (image_id, scene_cluster_id)".
inline constexpr char kFcImageScenesBody[] = R"(  image_id INTEGER NOT NULL REFERENCES fc_images(id) ON DELETE CASCADE,
  scene_cluster_id INTEGER NOT NULL REFERENCES fc_scene_clusters(id) ON DELETE CASCADE,
  PRIMARY KEY (image_id, scene_cluster_id))";

// One scene per photo: the form of schema version 28.
inline constexpr char kFcImageScenesOneScenePerPhotoBody[] =
    R"(  image_id INTEGER NOT NULL PRIMARY KEY REFERENCES fc_images(id) ON DELETE CASCADE,
  scene_cluster_id INTEGER NOT NULL REFERENCES fc_scene_clusters(id) ON DELETE CASCADE)";

inline constexpr char kOgpFaceReplacementsBody[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES ogp_projects(id) ON DELETE CASCADE,
  target_face_id INTEGER REFERENCES ogp_faces(id) ON DELETE CASCADE,
  source_face_id INTEGER NOT NULL REFERENCES ogp_faces(id) ON DELETE CASCADE,
  fusion_mode INTEGER NOT NULL DEFAULT 0,
  replace_eyes_only INTEGER NOT NULL DEFAULT 0,
  identity_enhance INTEGER NOT NULL DEFAULT 1,
  expression_weight REAL,
  eye_retarget_weight REAL,
  lip_retarget_weight REAL,
  face_sharpen_amount REAL,
  replace_range REAL DEFAULT 2.3,
  expression_controls_json TEXT,
  blend_seq INTEGER NOT NULL DEFAULT 0,
  target_baked_face_id INTEGER REFERENCES ogp_baked_faces(id) ON DELETE CASCADE,
  source_baked_face_id INTEGER REFERENCES ogp_baked_faces(id) ON DELETE SET NULL,
  updated_at INTEGER NOT NULL)";

// The temporary table of the version-3 rebuild (ogp_face_replacements__new).
inline constexpr char kOgpFaceReplacementsV3Body[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL,
  target_face_id INTEGER NOT NULL UNIQUE,
  source_face_id INTEGER NOT NULL,
  fusion_mode INTEGER NOT NULL DEFAULT 0,
  expression_weight REAL,
  eye_retarget_weight REAL,
  lip_retarget_weight REAL,
  updated_at INTEGER NOT NULL,
  FOREIGN KEY (project_id) REFERENCES ogp_projects(id) ON DELETE CASCADE,
  FOREIGN KEY (target_face_id) REFERENCES ogp_faces(id) ON DELETE CASCADE,
  FOREIGN KEY (source_face_id) REFERENCES ogp_faces(id) ON DELETE CASCADE)";

}  // namespace zv
