#pragma once

namespace zv {

class SqliteConnection;

// The named routines of the migration ladder. Each is idempotent: it tests
// for the tables it may not find and changes only what is still old. They
// run inside the open's exclusive transaction with foreign keys off.

// Step 2: the later client-picking columns of the three older picking tables.
void ensurePickPhotoSchema(SqliteConnection& db);
// Step 51: rebuilds pp_projects so that both link validities default to 1.
void migratePpLinkValidityDefaults(SqliteConnection& db);
// Step 3: rebuilds ogp_face_replacements without retired columns when it
// still has pose_weight or NOT NULL weights.
void migrateOgpFaceReplacementsToFinalSchema(SqliteConnection& db);
// Step 27: smart-pick session and issue-mark columns.
void migrateSpPickV27(SqliteConnection& db);
// Step 29: fc_image_scenes from one scene per photo to many.
void migrateFcImageScenesManyToMany(SqliteConnection& db);
// Step 32: the facial columns of pr_presets.
void migratePrPresetsFacialColumns(SqliteConnection& db);
// Step 37: numbers the replacements of each target photo (blend_seq).
void migrateOgpFaceReplacementsBlendSeq(SqliteConnection& db);
// Step 38: replace_range from a percentage to a crop scale in [1.5, 2.8].
void migrateOgpReplaceRangeToCropScale(SqliteConnection& db);
// Step 39: drops ogp_images.working_path and is_edited.
void dropOgpImagesWorkingPathColumns(SqliteConnection& db);
// Step 42: retires reference photos (faces and replacements removed).
void purgeOgpReferenceAssets(SqliteConnection& db);
// Step 46: drops the two edit-lock columns of ogp_face_replacements.
void dropOgpFaceReplacementLockColumns(SqliteConnection& db);
// Step 47: rebuilds ogp_face_replacements into its final form.
void migrateOgpFaceReplacementsForBaked(SqliteConnection& db);

}  // namespace zv
