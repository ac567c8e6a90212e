/*
 * Produces an old schema by subtraction: it creates the current one, then drops the tables and
 * columns that came after the requested version. Two constant lists drive this, and tables whose
 * form changed in ways a list cannot express are rebuilt from SQL written out here.
 * buildHistoricalSchema is the entry point and runs buildHistoricalSchemaSteps inside a
 * transaction. The order of the steps matters, since the column step must know which tables are
 * left and the rebuilding steps rely on those tables being there. A new table or column in the
 * current schema needs an entry in the lists, or it will also appear in the old versions.
 */
#pragma once

// Test helper: builds a database file as an older release left it at schema
// version 1 to 50, from the history the table descriptions give (when each
// table and column appeared or went), independently of the migration ladder.
// It starts from a fresh version-51 schema and walks it back.

#include <QString>

#include "data/schema/schema_creator.h"
#include "data/schema/table_bodies.h"
#include "data/sqlite/sqlite_connection.h"

namespace zv::testing {

// `since` is the first version that has the table, so the table is dropped when since > version.
// With 47, ogp_baked_images is dropped for version 46 and kept for version 47.
struct TableSince {
  const char* table;
  int since;
};

// `since` is the first version that has the column. The names are pasted into ALTER TABLE, so each
// must match a column that createDatabaseSchema makes; dropping an unknown column is an error.
// Entries with 52 are removed for every version this helper builds, 51 included.
struct ColumnSince {
  const char* table;
  const char* column;
  int since;
};

// Tables that version 1 did not have.
inline constexpr TableSince kTablesSince[] = {
    {"fc_scene_clusters", 28},
    {"fc_image_scenes", 28},
    {"ogp_projects", 2},
    {"ogp_images", 2},
    {"ogp_clusters", 2},
    {"ogp_faces", 2},
    {"ogp_face_replacements", 2},
    {"ogp_ai_inpaint_edits", 46},
    {"ogp_baked_images", 47},
    {"ogp_baked_faces", 47},
    {"gpr_projects", 2},
    {"gpr_group_image", 2},
    {"gpr_id_image", 2},
    {"gpr_group_face", 2},
    {"gpr_group_face_recycle", 2},
    {"pp_pick_presets", 2},
    {"pp_global_default_upsell_package", 2},
    {"pp_project_upsell_package", 2},
    {"pp_upsell_template_category", 2},
    {"pp_upsell_template", 2},
    {"tracking_events", 10},
    {"sp_projects", 25},
    {"sp_images", 26},
    {"ip_projects", 48},
    {"ip_images", 48},
    {"pm_projects", 49},
    {"pm_images", 49},
};

// Columns added to a table after it appeared (ogp_face_replacements has a
// history of its own below).
inline constexpr ColumnSince kColumnsSince[] = {
    {"fc_projects", "is_file_name_auto_named", 5},
    {"fc_projects", "is_scene_split", 28},
    {"fc_clusters", "named_cover_image_path", 6},
    {"ogp_projects", "auto_detect_closed_eye", 24},
    {"ogp_images", "is_reference_asset", 3},
    {"ogp_images", "star_rating", 21},
    {"ogp_images", "source_path", 46},
    {"ogp_faces", "min_eye_open_prob", 4},
    {"ogp_faces", "landmarks_106_json", 7},
    {"ogp_faces", "head_pitch_deg", 43},
    {"ogp_faces", "head_yaw_deg", 43},
    {"ogp_faces", "head_roll_deg", 43},
    {"ogp_faces", "sharpness", 52},
    {"ogp_baked_faces", "sharpness", 52},
    {"gpr_projects", "gpr_adjacent_gap_ui", 30},
    {"pp_projects", "pick_phase", 2},
    {"pp_projects", "remote_delivery_token", 2},
    {"pp_projects", "remote_delivery_token_expires_at", 2},
    {"pp_projects", "remote_delivery_token_validity", 2},
    {"pp_projects", "remote_delivery_root_path", 2},
    {"pp_images", "recommended", 2},
    {"pp_images", "order_num", 2},
    {"pp_images", "retouched_path", 2},
    {"pp_project_settings", "recommend_pin_first", 2},
    {"pp_project_settings", "base_selectable_count", 2},
    {"pp_project_settings", "upsell_enabled", 2},
    {"pp_project_settings", "upsell_per_photo_extra", 2},
    {"pp_project_settings", "upsell_packages_allow_multi", 2},
    {"pp_project_settings", "pick_list_layout", 2},
    {"pp_project_settings", "pick_thumb_fit", 2},
    {"pp_project_settings", "pick_show_photo_info", 2},
    {"pp_project_settings", "wm_enabled", 2},
    {"pp_project_settings", "wm_type", 2},
    {"pp_project_settings", "wm_layout", 2},
    {"pp_project_settings", "wm_grid_index", 2},
    {"pp_project_settings", "wm_opacity", 2},
    {"pp_project_settings", "wm_text", 2},
    {"pp_project_settings", "wm_text_color", 2},
    {"pp_project_settings", "wm_image_file", 2},
    {"pp_project_settings", "selected_upsell_package_ids", 2},
    {"pr_presets", "flaw_removal_body_degree", 11},
    {"pr_presets", "retouch_body_degree", 11},
    {"pr_presets", "neutral_gray_skin_degree", 36},
    {"pr_presets", "skin_clarity_degree", 32},
    {"pr_presets", "skin_preset_index", 20},
    {"pr_presets", "skin_preset_degree", 20},
    {"pr_presets", "small_face_adjust", 13},
    {"pr_presets", "brow_thickness_left", 19},
    {"pr_presets", "brow_thickness_right", 19},
    {"pr_presets", "brow_thickness_linked", 19},
    {"pr_presets", "brow_distance_left", 19},
    {"pr_presets", "brow_distance_right", 19},
    {"pr_presets", "brow_distance_linked", 19},
    {"pr_presets", "brow_tilt_left", 19},
    {"pr_presets", "brow_tilt_right", 19},
    {"pr_presets", "brow_tilt_linked", 19},
    {"pr_presets", "brow_shape_left", 19},
    {"pr_presets", "brow_shape_right", 19},
    {"pr_presets", "brow_shape_linked", 19},
    {"pr_presets", "brow_position_left", 19},
    {"pr_presets", "brow_position_right", 19},
    {"pr_presets", "brow_position_linked", 19},
    {"pr_presets", "eye_size_left", 32},
    {"pr_presets", "eye_size_right", 32},
    {"pr_presets", "eye_size_linked", 32},
    {"pr_presets", "eye_distance_left", 32},
    {"pr_presets", "eye_distance_right", 32},
    {"pr_presets", "eye_distance_linked", 32},
    {"pr_presets", "eye_tilt_left", 32},
    {"pr_presets", "eye_tilt_right", 32},
    {"pr_presets", "eye_tilt_linked", 32},
    {"pr_presets", "eye_position_left", 32},
    {"pr_presets", "eye_position_right", 32},
    {"pr_presets", "eye_position_linked", 32},
    {"pr_presets", "nose_size_adjust", 32},
    {"pr_presets", "nose_height_adjust", 32},
    {"pr_presets", "nose_lr_adjust", 32},
    {"pr_presets", "nose_bridge_adjust", 32},
    {"pr_presets", "nose_ala_adjust", 32},
    {"pr_presets", "nose_tip_adjust", 32},
    {"pr_presets", "mouth_size_adjust", 32},
    {"pr_presets", "mouth_width_adjust", 32},
    {"pr_presets", "mouth_ud_adjust", 32},
    {"pr_presets", "mouth_lr_adjust", 32},
    {"pr_presets", "mouth_tilt_adjust", 32},
    {"pr_presets", "head_shrink_adjust", 12},
    {"pr_presets", "neck_length_adjust", 17},
    {"pr_presets", "waist_length_adjust", 15},
    {"pr_presets", "upper_body_length_adjust", 16},
    {"pr_presets", "leg_lengthening", 14},
    {"pr_presets", "long_legs", 18},
    {"sp_projects", "pick_session_state", 27},
    {"sp_projects", "pick_started_at", 27},
    {"sp_projects", "pick_completed_at", 27},
    {"sp_images", "m_closed_eye", 27},
    {"sp_images", "m_blur", 27},
    {"sp_images", "m_overexposure", 27},
    {"sp_images", "m_underexposure", 27},
    {"sp_images", "m_duplicate", 27},
    {"sp_images", "ai_closed_eye", 27},
    {"sp_images", "ai_blur", 27},
    {"sp_images", "ai_overexposure", 27},
    {"sp_images", "ai_underexposure", 27},
    {"sp_images", "ai_duplicate", 27},
    {"sp_images", "analysis_state", 27},
    {"pm_images", "id_photo_crop_enabled", 50},
    {"pm_images", "id_photo_spec_id", 50},
};

// ogp_face_replacements before its version-47 form: at version 2 with the
// retired pose weight, from version 3 in the reduced form, with the columns
// of later versions appended as they came (and the two edit-lock columns of
// versions 44 and 45, gone at 46).
inline QString historicalFaceReplacementsSql(int version) {
  // Version 2 gets a statement of its own because it has pose_weight, which no later version
  // keeps, and lacks the three nullable weights that follow. In both forms UNIQUE on
  // target_face_id allows a target face only one replacement.
  if (version == 2) {
    return QStringLiteral(
        "CREATE TABLE ogp_face_replacements (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "project_id INTEGER NOT NULL REFERENCES ogp_projects(id) ON DELETE CASCADE, "
        "target_face_id INTEGER NOT NULL UNIQUE REFERENCES ogp_faces(id) ON DELETE CASCADE, "
        "source_face_id INTEGER NOT NULL REFERENCES ogp_faces(id) ON DELETE CASCADE, "
        "pose_weight REAL NOT NULL DEFAULT 1.0, updated_at INTEGER NOT NULL)");
  }
  // The columns every version from 3 to 46 shares. The later ones are appended behind updated_at,
  // where ALTER TABLE ADD COLUMN would have put them.
  QStringList columns{QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT"),
                      QStringLiteral("project_id INTEGER NOT NULL REFERENCES ogp_projects(id) ON DELETE CASCADE"),
                      QStringLiteral("target_face_id INTEGER NOT NULL UNIQUE REFERENCES ogp_faces(id) ON DELETE CASCADE"),
                      QStringLiteral("source_face_id INTEGER NOT NULL REFERENCES ogp_faces(id) ON DELETE CASCADE"),
                      QStringLiteral("expression_weight REAL"),
                      QStringLiteral("eye_retarget_weight REAL"),
                      QStringLiteral("lip_retarget_weight REAL"),
                      QStringLiteral("updated_at INTEGER NOT NULL")};
  // Listed by the version that added them, which is also their order in the table; a new entry
  // must keep to that order. Both bounds are inclusive.
  const struct {
    int since;
    int until;  // last version that has it
    const char* column;
  } later[] = {{22, 46, "fusion_mode INTEGER NOT NULL DEFAULT 0"},
               {23, 46, "replace_eyes_only INTEGER NOT NULL DEFAULT 0"},
               {33, 46, "identity_enhance INTEGER NOT NULL DEFAULT 0"},
               {34, 46, "face_sharpen_amount REAL"},
               {35, 46, "replace_range REAL DEFAULT 100"},
               {37, 46, "blend_seq INTEGER NOT NULL DEFAULT 0"},
               {41, 46, "expression_controls_json TEXT"},
               {44, 45, "edit_locked INTEGER NOT NULL DEFAULT 0"},
               {45, 45, "edit_locked_stroke_seq INTEGER"}};
  for (const auto& c : later) {
    // Version 35 takes the first five entries, fusion_mode to replace_range. Version 45 takes all
    // nine, and version 46 loses the two edit-lock columns, whose last version is 45, and keeps
    // seven.
    if (version >= c.since && version <= c.until) columns.append(QString::fromLatin1(c.column));
  }
  return QStringLiteral("CREATE TABLE ogp_face_replacements (%1)").arg(columns.join(u", "));
}

// Needs an empty database, as it begins by creating every table, and expects the caller to have
// opened the transaction. Each later step edits what the earlier ones left, and the version number
// is written at the end.
inline void buildHistoricalSchemaSteps(SqliteConnection& db, int version) {
  createDatabaseSchema(db);
  if (version <= 50) {
    // Both link validities defaulted to 4 until version 51.
    QString body = QString::fromLatin1(kPpProjectsBody);
    // Matching from "_validity" on changes both columns in one call. The match is on exact text:
    // if the wording or spacing in kPpProjectsBody changes, nothing is replaced and the default
    // stays 1 without an error.
    body.replace(QStringLiteral("_validity INTEGER NOT NULL DEFAULT 1"), QStringLiteral("_validity INTEGER NOT NULL DEFAULT 4"));
    // SQLite cannot alter the default of an existing column, so the table is made anew. It comes
    // back with all its present columns, which is why this precedes the column step: for version 1
    // that step still has to drop pick_phase and the others.
    db.execute(QStringLiteral("DROP TABLE pp_projects"));
    db.execute(QStringLiteral("CREATE TABLE pp_projects (%1)").arg(body));
  }
  for (const auto& t : kTablesSince) {
    // Table names cannot be bound as SQL parameters, so they are formatted into the statement;
    // they come only from the constant list.
    if (t.since > version) db.execute(QStringLiteral("DROP TABLE %1").arg(t.table));
  }
  for (const auto& c : kColumnsSince) {
    // The table of a listed column may have been dropped just above. At version 1 ogp_images is
    // gone, and altering it to drop star_rating would fail; queryValue then finds no row and gives
    // an invalid value.
    const bool tableKept = db.queryValue(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"),
                                         {QString::fromLatin1(c.table)})
                               .isValid();
    if (tableKept && c.since > version) {
      // For version 20, ogp_images keeps is_reference_asset (3) and loses star_rating (21) and
      // source_path (46). SQLite refuses to drop a column that is indexed, UNIQUE or part of the
      // primary key, so such a column cannot simply be added to the list.
      db.execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(c.table, c.column));
    }
  }
  // Version 1 has no such table, and from version 47 on the one from the current schema stands. In
  // between, the current form is swapped for the historical one.
  if (version >= 2 && version <= 46) {
    db.execute(QStringLiteral("DROP TABLE ogp_face_replacements"));
    db.execute(historicalFaceReplacementsSql(version));
    // Dropping the table dropped its indexes too, so this one has to be created again.
    db.execute(QStringLiteral("CREATE INDEX idx_ogp_face_repl_project ON ogp_face_replacements (project_id)"));
  }
  // These two columns went the other way: versions 2 to 38 had them and the current schema does
  // not, so they are added. The lower bound is the version in which ogp_images appeared.
  if (version >= 2 && version <= 38) {
    db.execute(QStringLiteral("ALTER TABLE ogp_images ADD COLUMN working_path TEXT"));
    db.execute(QStringLiteral("ALTER TABLE ogp_images ADD COLUMN is_edited INTEGER DEFAULT 0"));
  }
  // Only version 8 had this table, so it is created for that version alone. The gpr_projects table
  // it refers to dates from version 2 and is therefore present.
  if (version == 8) {
    db.execute(QStringLiteral(
        "CREATE TABLE gpr_group_face_suppress (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "project_id INTEGER NOT NULL REFERENCES gpr_projects(id) ON DELETE CASCADE, x REAL NOT NULL, "
        "y REAL NOT NULL, width REAL NOT NULL, height REAL NOT NULL, created_at INTEGER NOT NULL)"));
    db.execute(QStringLiteral(
        "CREATE INDEX idx_gpr_group_face_suppress_project ON gpr_group_face_suppress (project_id)"));
  }
  // At version 28 image_id alone is the primary key, which limits an image to one scene. The table
  // step above keeps the current form for this version, so it is replaced here.
  if (version == 28) {
    db.execute(QStringLiteral("DROP TABLE fc_image_scenes"));
    db.execute(QStringLiteral(
        "CREATE TABLE fc_image_scenes (image_id INTEGER NOT NULL PRIMARY KEY REFERENCES fc_images(id) "
        "ON DELETE CASCADE, scene_cluster_id INTEGER NOT NULL REFERENCES fc_scene_clusters(id) ON DELETE CASCADE)"));
  }
  // Comes last, so the requested number stands whatever the creation step stored. It is what marks
  // the file as an old one to code that reads user_version.
  db.setUserVersion(version);
}

// Turns an empty connection into a file of schema version `version` (1..51).
inline void buildHistoricalSchema(SqliteConnection& db, int version) {
  // Must stay outside the transaction, since SQLite does not let this setting change within one.
  // With OFF it no longer waits for data to reach the disk, at the risk of a damaged file after a
  // power cut.
  db.execute(QStringLiteral("PRAGMA synchronous = OFF"));
  db.transaction([&] { buildHistoricalSchemaSteps(db, version); });
}

}  // namespace zv::testing
