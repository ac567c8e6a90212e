#pragma once

namespace zv {

class SqliteConnection;

// Creators of the version-51 tables, one group per feature area. Unless
// noted, each uses CREATE TABLE / INDEX IF NOT EXISTS and so may run on a
// file that already has some of its tables (the migration ladder calls them).

// Face clustering: 9 tables, 10 indexes; plain CREATE, new files only.
void createFaceClusterTables(SqliteConnection& db);

// Best group photo: 8 tables with their indexes.
void createOptimalGroupPhotoTables(SqliteConnection& db);
void createOgpBakedTables(SqliteConnection& db);
void createOgpFaceReplacementsTable(SqliteConnection& db);
void createOgpAiInpaintEditsTable(SqliteConnection& db);

// Group-photo rosters: 5 tables.
void createGroupPhotoRosterTables(SqliteConnection& db);
void createGprGroupFaceRecycleTable(SqliteConnection& db);
// The short-lived suppress table of schema version 8 (dropped at 9).
void createGprGroupFaceSuppressTable(SqliteConnection& db);

// Portrait retouch: pr_projects, pr_images and its index with plain CREATE
// (new files only), then pr_presets.
void createSkinRetouchTables(SqliteConnection& db);
void createPrPresetsTable(SqliteConnection& db);

// Client picking: 9 tables.
void createPickPhotoTables(SqliteConnection& db);
void createPickPresetTables(SqliteConnection& db);
void createPpProjectUpsellPackageTable(SqliteConnection& db);
void createPpUpsellTemplateTables(SqliteConnection& db);

// Usage-event queue.
void createTrackingTable(SqliteConnection& db);

// Smart pick: sp_projects, then sp_images.
void createSmartPickTables(SqliteConnection& db);
void createSpImagesTable(SqliteConnection& db);

// Inpaint and portrait matting / ID photos.
void createInpaintTables(SqliteConnection& db);
void createPortraitMattingTables(SqliteConnection& db);

}  // namespace zv
