/*
 * Brings an older database file up to the current schema one numbered step at a time.
 * upgradeDatabaseSchema picks the steps above the file's version and runMigrationStep maps each
 * number to its statements or to a helper. Steps create tables from the same column lists that new
 * files use, so an early step may already produce columns that a later step adds; the if-missing
 * forms let that later step pass without effect. A step's number is tied to the version stored in
 * files, so new steps go at the end and existing ones keep their numbers.
 */
#include "data/schema/migration_ladder.h"

#include "utils/data_errors.h"
#include "data/schema/migration_steps.h"
#include "data/schema/schema_helpers.h"
#include "data/schema/schema_version.h"
#include "data/schema/table_bodies.h"
#include "data/schema/table_creators.h"
#include "data/sqlite/sqlite_connection.h"

namespace zv {

namespace {

// Drops the helper's bool result, so that a void step can end with a return of this call.
void add(SqliteConnection& db, const char* table, const char* column, const char* definition) {
  addColumnIfMissing(db, table, column, definition);
}

// Tables are created before columns are added to them, because addColumnIfMissing throws
// SqliteError when the table does not exist. The added columns serve files in which the table was
// already there in an older shape.
void step2(SqliteConnection& db) {
  createOptimalGroupPhotoTables(db);
  createPickPresetTables(db);
  add(db, "ogp_images", "working_path", "TEXT");
  add(db, "ogp_images", "is_edited", "INTEGER DEFAULT 0");
  createOgpFaceReplacementsTable(db);
  // Needs the two columns added above. Rows marked as deleted keep their values.
  db.execute(QStringLiteral("UPDATE ogp_images SET working_path = NULL, is_edited = 0 WHERE is_deleted = 0"));
  createGroupPhotoRosterTables(db);
  for (const char* column : {"avatar_x", "avatar_y", "avatar_w", "avatar_h"}) add(db, "gpr_id_image", column, "REAL");
  add(db, "gpr_group_face", "landmark_blob", "BLOB");
  ensurePickPhotoSchema(db);
  createPpProjectUpsellPackageTable(db);
  createPpUpsellTemplateTables(db);
}

void step3(SqliteConnection& db) {
  // The default is required here: SQLite refuses to add a NOT NULL column without a non-null one.
  add(db, "ogp_images", "is_reference_asset", "INTEGER NOT NULL DEFAULT 0");
  // The weights get no default, so replacements already stored read NULL for them.
  for (const char* column : {"expression_weight", "eye_retarget_weight", "lip_retarget_weight"}) {
    add(db, "ogp_face_replacements", column, "REAL");
  }
  migrateOgpFaceReplacementsToFinalSchema(db);
}

// Adds fifteen columns, three for each of five stems: brow_tilt gives brow_tilt_left,
// brow_tilt_right and brow_tilt_linked. Presets already stored get 0 on both sides and linked set
// to 1.
void step19(SqliteConnection& db) {
  for (const char* stem : {"brow_thickness", "brow_distance", "brow_tilt", "brow_shape", "brow_position"}) {
    addColumnIfMissing(db, "pr_presets", QStringLiteral("%1_left").arg(stem), "REAL DEFAULT 0");
    addColumnIfMissing(db, "pr_presets", QStringLiteral("%1_right").arg(stem), "REAL DEFAULT 0");
    addColumnIfMissing(db, "pr_presets", QStringLiteral("%1_linked").arg(stem), "INTEGER DEFAULT 1");
  }
}

void step28(SqliteConnection& db) {
  add(db, "fc_projects", "is_scene_split", "INTEGER NOT NULL DEFAULT 0");
  createTable(db, "fc_scene_clusters", kFcSceneClustersBody, IfNotExists::Yes);
  createIndex(db, "idx_fc_scene_clusters_project_id", "fc_scene_clusters", "project_id", IfNotExists::Yes);
  // Builds the table in its one-scene-per-photo form, which step 29 then turns into the
  // many-to-many form. New files get the latter directly from createFaceClusterTables.
  createTable(db, "fc_image_scenes", kFcImageScenesOneScenePerPhotoBody, IfNotExists::Yes);
}

}  // namespace

void runMigrationStep(SqliteConnection& db, int step) {
  switch (step) {
    case 2: return step2(db);
    case 3: return step3(db);
    case 4: return add(db, "ogp_faces", "min_eye_open_prob", "REAL");
    case 5: return add(db, "fc_projects", "is_file_name_auto_named", "INTEGER NOT NULL DEFAULT 0");
    case 6: return add(db, "fc_clusters", "named_cover_image_path", "TEXT");
    case 7: return add(db, "ogp_faces", "landmarks_106_json", "TEXT");
    case 8: return createGprGroupFaceSuppressTable(db);
    case 9:
      // Removes the table that step 8 creates, together with its rows. IF EXISTS covers a file
      // that lacks it.
      db.execute(QStringLiteral("DROP TABLE IF EXISTS gpr_group_face_suppress"));
      return createGprGroupFaceRecycleTable(db);
    case 10: return createTrackingTable(db);
    case 11:
      add(db, "pr_presets", "flaw_removal_body_degree", "REAL DEFAULT 0");
      return add(db, "pr_presets", "retouch_body_degree", "REAL DEFAULT 0");
    case 12: return add(db, "pr_presets", "head_shrink_adjust", "REAL DEFAULT 0");
    case 13: return add(db, "pr_presets", "small_face_adjust", "REAL DEFAULT 0");
    case 14: return add(db, "pr_presets", "leg_lengthening", "REAL DEFAULT 0");
    case 15: return add(db, "pr_presets", "waist_length_adjust", "REAL DEFAULT 0");
    case 16: return add(db, "pr_presets", "upper_body_length_adjust", "REAL DEFAULT 0");
    case 17: return add(db, "pr_presets", "neck_length_adjust", "REAL DEFAULT 0");
    case 18: return add(db, "pr_presets", "long_legs", "REAL DEFAULT 0");
    case 19: return step19(db);
    case 20:
      add(db, "pr_presets", "skin_preset_index", "INTEGER DEFAULT 0");
      return add(db, "pr_presets", "skin_preset_degree", "REAL DEFAULT 0.6");
    case 21: return add(db, "ogp_images", "star_rating", "INTEGER NOT NULL DEFAULT 0");
    case 22: return add(db, "ogp_face_replacements", "fusion_mode", "INTEGER NOT NULL DEFAULT 0");
    case 23: return add(db, "ogp_face_replacements", "replace_eyes_only", "INTEGER NOT NULL DEFAULT 0");
    case 24: return add(db, "ogp_projects", "auto_detect_closed_eye", "INTEGER NOT NULL DEFAULT 1");
    case 25: return createSmartPickTables(db);
    // Repeats the image part of step 25, for files at version 25 that lack the table or one of its
    // indexes.
    case 26: return createSpImagesTable(db);
    case 27: return migrateSpPickV27(db);
    case 28: return step28(db);
    case 29: return migrateFcImageScenesManyToMany(db);
    case 30: return add(db, "gpr_projects", "gpr_adjacent_gap_ui", "INTEGER NOT NULL DEFAULT 25");
    case 31:
      // Changes rows holding exactly 50; a value such as 30 stays. Rows that have just received
      // the column from step 30 hold 25 and are not touched.
      db.execute(QStringLiteral("UPDATE gpr_projects SET gpr_adjacent_gap_ui = 25 WHERE gpr_adjacent_gap_ui = 50"));
      return;
    case 32: return migratePrPresetsFacialColumns(db);
    case 33: return add(db, "ogp_face_replacements", "identity_enhance", "INTEGER NOT NULL DEFAULT 0");
    case 34: return add(db, "ogp_face_replacements", "face_sharpen_amount", "REAL");
    // The default 100 is on the scale used before step 38, which converts it to 2.3.
    case 35: return add(db, "ogp_face_replacements", "replace_range", "REAL DEFAULT 100");
    case 36: return add(db, "pr_presets", "neutral_gray_skin_degree", "REAL DEFAULT 0");
    case 37: return migrateOgpFaceReplacementsBlendSeq(db);
    case 38: return migrateOgpReplaceRangeToCropScale(db);
    case 39: return dropOgpImagesWorkingPathColumns(db);
    // Same column as step 36, so it has an effect only on a file that passed version 36 without
    // it.
    case 40: return add(db, "pr_presets", "neutral_gray_skin_degree", "REAL DEFAULT 0");
    case 41: return add(db, "ogp_face_replacements", "expression_controls_json", "TEXT");
    case 42: return purgeOgpReferenceAssets(db);
    case 43:
      for (const char* column : {"head_pitch_deg", "head_yaw_deg", "head_roll_deg"}) add(db, "ogp_faces", column, "REAL");
      return;
    case 44: return add(db, "ogp_face_replacements", "edit_locked", "INTEGER NOT NULL DEFAULT 0");
    case 45: return add(db, "ogp_face_replacements", "edit_locked_stroke_seq", "INTEGER");
    case 46:
      dropOgpFaceReplacementLockColumns(db);
      add(db, "ogp_images", "source_path", "TEXT");
      return createOgpAiInpaintEditsTable(db);
    case 47:
      createOgpBakedTables(db);
      return migrateOgpFaceReplacementsForBaked(db);
    case 48: return createInpaintTables(db);
    case 49: return createPortraitMattingTables(db);
    case 50:
      add(db, "pm_images", "id_photo_crop_enabled", "INTEGER NOT NULL DEFAULT 0");
      return add(db, "pm_images", "id_photo_spec_id", "TEXT NOT NULL DEFAULT ''");
    case 51: return migratePpLinkValidityDefaults(db);
    case 52:
      // ogp_baked_faces comes from step 47, so this step relies on the earlier ones having run.
      add(db, "ogp_faces", "sharpness", "REAL");
      return add(db, "ogp_baked_faces", "sharpness", "REAL");
    // Reached for any number outside 2 to 52. Raising kDatabaseSchemaVersion without adding a case
    // makes every upgrade end here, with a message that names the unknown step.
    default:
      throw StateError(QStringLiteral("未知的数据库迁移步骤：%1").arg(step));
  }
}

void upgradeDatabaseSchema(SqliteConnection& db, int oldVersion) {
  // Version 1 is the starting point and has no step of its own. A file at version 45 skips 2 to 45
  // and runs 46 onwards; a file at the current version runs nothing. The new version number is not
  // written here.
  for (int step = 2; step <= kDatabaseSchemaVersion; ++step) {
    if (oldVersion < step) runMigrationStep(db, step);
  }
}

}  // namespace zv
