/*
 * Builds the schema by running one creator per feature area in turn; the caller must wrap it in a
 * transaction, because nothing here undoes a half-built schema.
 */
#include "data/schema/schema_creator.h"

#include <QDebug>

#include "data/schema/table_creators.h"

namespace zv {

void createDatabaseSchema(SqliteConnection& db) {
  qInfo().noquote() << QStringLiteral("✅ 首次创建数据库，初始化表结构...");
  createFaceClusterTables(db);
  createOptimalGroupPhotoTables(db);
  createGroupPhotoRosterTables(db);
  createSkinRetouchTables(db);
  createPickPhotoTables(db);
  createTrackingTable(db);
  createSmartPickTables(db);
  createInpaintTables(db);
  createPortraitMattingTables(db);
}

}  // namespace zv
