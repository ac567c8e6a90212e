/*
 * Brings older SQLite databases up to the current table shapes, one table at a time through a
 * single connection. Columns are added or dropped in place, and stored rows are renumbered,
 * rescaled or deleted. Where a key, a default or a NOT NULL rule has to change, the table is
 * rebuilt: a new one is filled under a temporary name, the old one is dropped and the new one
 * renamed into its place. Order between routines matters: migrateOgpFaceReplacementsForBaked
 * copies blend_seq by name, which migrateOgpFaceReplacementsBlendSeq adds.
 */
#include "data/schema/migration_steps.h"

#include <QDebug>
#include <QSet>
#include <QStringList>

#include "data/schema/schema_helpers.h"
#include "data/schema/table_bodies.h"
#include "data/schema/table_creators.h"
#include "data/sqlite/sqlite_connection.h"

namespace zv {

namespace {

// One column for addColumns: its name and the SQL type and constraints that follow it. SQLite
// accepts a NOT NULL column on an existing table only with a non-null default, so a NOT NULL
// definition needs one here.
struct ColumnAddition {
  const char* column;
  const char* definition;
};

void addColumns(SqliteConnection& db, const char* table, std::initializer_list<ColumnAddition> columns) {
  for (const auto& c : columns) addColumnIfMissing(db, table, c.column, c.definition);
}

// A table name cannot be a bound parameter, so it is joined into the SQL text after passing
// through checkedIdentifier.
qint64 rowCount(SqliteConnection& db, const QString& table) {
  return db.queryValue(QStringLiteral("SELECT COUNT(*) FROM ") + SqliteConnection::checkedIdentifier(table))
      .toLongLong();
}

// Rebuilds inside a nested transaction with foreign-key enforcement off, so
// that dropping the old table cascades nowhere (inside the open's
// transaction the two pragmas change nothing).
template <typename F>
void rebuildWithForeignKeysOff(SqliteConnection& db, F&& rebuild) {
  db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
  db.transaction(std::forward<F>(rebuild));
  db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
}

}  // namespace

// Tests each table separately, so a database that has only some of the three still gets the
// columns for those it has.
void ensurePickPhotoSchema(SqliteConnection& db) {
  if (tableExists(db, "pp_projects")) {
    // The default of 4 given here to remote_delivery_token_validity is what existing rows receive.
    // migratePpLinkValidityDefaults later changes the default by a rebuild but keeps those stored
    // values.
    addColumns(db, "pp_projects",
               {{"pick_phase", "INTEGER NOT NULL DEFAULT 0"},
                {"remote_delivery_token", "TEXT"},
                {"remote_delivery_token_expires_at", "INTEGER"},
                {"remote_delivery_token_validity", "INTEGER NOT NULL DEFAULT 4"},
                {"remote_delivery_root_path", "TEXT"}});
  }
  if (tableExists(db, "pp_images")) {
    addColumns(db, "pp_images",
               {{"order_num", "INTEGER DEFAULT 0"},
                {"retouched_path", "TEXT"},
                {"recommended", "INTEGER NOT NULL DEFAULT 0"}});
  }
  if (tableExists(db, "pp_project_settings")) {
    // These definitions repeat the tail of kPpProjectSettings, from recommend_pin_first on. A
    // change to one has to be made in the other, or upgraded and fresh databases will differ in
    // their defaults.
    addColumns(db, "pp_project_settings",
               {{"recommend_pin_first", "INTEGER NOT NULL DEFAULT 0"},
                {"base_selectable_count", "INTEGER"},
                {"upsell_enabled", "INTEGER NOT NULL DEFAULT 0"},
                {"upsell_per_photo_extra", "INTEGER NOT NULL DEFAULT 0"},
                {"upsell_packages_allow_multi", "INTEGER NOT NULL DEFAULT 0"},
                {"pick_list_layout", "INTEGER NOT NULL DEFAULT 0"},
                {"pick_thumb_fit", "INTEGER NOT NULL DEFAULT 1"},
                {"pick_show_photo_info", "INTEGER NOT NULL DEFAULT 0"},
                {"wm_enabled", "INTEGER NOT NULL DEFAULT 0"},
                {"wm_type", "INTEGER NOT NULL DEFAULT 0"},
                {"wm_layout", "INTEGER NOT NULL DEFAULT 0"},
                {"wm_grid_index", "INTEGER NOT NULL DEFAULT 4"},
                {"wm_opacity", "INTEGER NOT NULL DEFAULT 30"},
                {"wm_text", "TEXT"},
                {"wm_text_color", "INTEGER NOT NULL DEFAULT 4294967295"},
                {"wm_image_file", "TEXT"},
                {"selected_upsell_package_ids", "TEXT"}});
  }
}

// SQLite cannot alter the default of an existing column, hence the rebuild. There is no test for
// the old default: the table is rebuilt whenever it exists, and a second run copies the rows into
// the same shape again.
void migratePpLinkValidityDefaults(SqliteConnection& db) {
  if (!tableExists(db, "pp_projects")) return;
  QStringList kept;
  // The columns worth carrying over. A column of the old table that is not named here is lost with
  // its data, so a column added to pp_projects before this step has to be listed.
  const QSet<QString> wanted{"id", "name", "path", "created_at", "updated_at", "image_count", "selected_count",
                             "preset_id", "pick_phase", "remote_pick_token", "remote_pick_thumb_max_edge",
                             "remote_pick_token_validity", "remote_pick_token_expires_at", "remote_delivery_token",
                             "remote_delivery_token_expires_at", "remote_delivery_token_validity",
                             "remote_delivery_root_path"};
  // Keeps only wanted columns that the old table really has, since naming an absent one would make
  // the copy fail. If remote_delivery_root_path is absent, for instance, it is left out of the
  // list and the new table fills it by its own default.
  for (const QVariantMap& row : db.query(QStringLiteral("SELECT name FROM pragma_table_info('pp_projects') ORDER BY cid"))) {
    const QString name = row.value("name").toString();
    if (wanted.contains(name)) kept << name;
  }
  const QString columns = kept.join(u", ");
  // Stored codes stay: a 4 may have been chosen.
  rebuildWithForeignKeysOff(db, [&] {
    // The create below is made without IF NOT EXISTS, so a leftover table of this name has to go
    // first.
    db.execute(QStringLiteral("DROP TABLE IF EXISTS pp_projects__v51"));
    createTable(db, "pp_projects__v51", kPpProjectsBody, IfNotExists::No);
    // QString::arg replaces both %1 markers with the same list, so target and source columns pair
    // up whatever their order.
    db.execute(QStringLiteral("INSERT INTO pp_projects__v51 (%1) SELECT %1 FROM pp_projects").arg(columns));
    // With enforcement on, this drop would delete the project rows first, and ON DELETE CASCADE
    // would empty pp_images and pp_project_settings too. Those tables refer to pp_projects by
    // name, and the ids were copied unchanged, so their rows match again after the rename.
    db.execute(QStringLiteral("DROP TABLE pp_projects"));
    db.execute(QStringLiteral("ALTER TABLE pp_projects__v51 RENAME TO pp_projects"));
  });
}

// Decides from the columns, not from a version number. A table with no pose_weight and with
// nullable weights is left alone, which also stops a second run from rebuilding it.
void migrateOgpFaceReplacementsToFinalSchema(SqliteConnection& db) {
  if (!tableExists(db, "ogp_face_replacements")) return;
  QSet<QString> names;
  bool notNullWeight = false;
  for (const QVariantMap& row :
       db.query(QStringLiteral("SELECT name, \"notnull\" AS nn FROM pragma_table_info('ogp_face_replacements')"))) {
    const QString name = row.value("name").toString();
    names.insert(name);
    const bool isWeight = name == QLatin1String("expression_weight") || name == QLatin1String("eye_retarget_weight") ||
                          name == QLatin1String("lip_retarget_weight");
    if (isWeight && row.value("nn").toLongLong() == 1) notNullWeight = true;
  }
  if (!names.contains("pose_weight") && !notNullWeight) return;

  // Gives the column itself if the old table has it, otherwise a literal in its place. Without
  // fusion_mode, for example, the select reads "id, project_id, target_face_id, source_face_id, 0,
  // ..." and each copied row gets 0.
  const auto columnOr = [&](const char* column, const char* fallback) {
    return names.contains(column) ? QString::fromLatin1(column) : QString::fromLatin1(fallback);
  };
  // These nine expressions must stay in the order of the column list in the INSERT below, because
  // SQLite pairs them by position.
  const QString select = QStringList{QStringLiteral("id"),
                                     QStringLiteral("project_id"),
                                     QStringLiteral("target_face_id"),
                                     QStringLiteral("source_face_id"),
                                     columnOr("fusion_mode", "0"),
                                     columnOr("expression_weight", "CAST(NULL AS REAL)"),
                                     columnOr("eye_retarget_weight", "CAST(NULL AS REAL)"),
                                     columnOr("lip_retarget_weight", "CAST(NULL AS REAL)"),
                                     QStringLiteral("updated_at")}
                             .join(u", ");

  rebuildWithForeignKeysOff(db, [&] {
    db.execute(QStringLiteral("DROP TABLE IF EXISTS ogp_face_replacements__new"));
    createTable(db, "ogp_face_replacements__new", kOgpFaceReplacementsV3Body, IfNotExists::No);
    // Old rows the new key refuses (no target, or a second replacement of
    // the same target) would fail this step at every start; the newest
    // replacement of a target is kept and the rest are left behind.
    db.execute(QStringLiteral("INSERT OR IGNORE INTO ogp_face_replacements__new (id, project_id, target_face_id, "
                              "source_face_id, fusion_mode, expression_weight, eye_retarget_weight, "
                              "lip_retarget_weight, updated_at) SELECT %1 FROM ogp_face_replacements "
                              "ORDER BY updated_at DESC, id DESC")
                   .arg(select));
    // Has to be counted while both tables exist. With 10 old rows and 8 accepted, skipped is 2 and
    // the warning reports it.
    const qint64 skipped = rowCount(db, "ogp_face_replacements") - rowCount(db, "ogp_face_replacements__new");
    if (skipped > 0) {
      qWarning().noquote() << QStringLiteral("⚠️ 换脸记录迁移时舍弃 %1 条无目标或重复目标的旧记录").arg(skipped);
    }
    db.execute(QStringLiteral("DROP TABLE ogp_face_replacements"));
    db.execute(QStringLiteral("ALTER TABLE ogp_face_replacements__new RENAME TO ogp_face_replacements"));
    // Index names are unique across the database and the old index goes with its table. Before the
    // drop, IF NOT EXISTS would find the old index and create nothing.
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ogp_face_repl_project ON ogp_face_replacements (project_id)"));
  });
}

void migrateSpPickV27(SqliteConnection& db) {
  addColumns(db, "sp_projects",
             {{"pick_session_state", "INTEGER NOT NULL DEFAULT 0"},
              {"pick_started_at", "INTEGER"},
              {"pick_completed_at", "INTEGER"}});
  // The same five issues appear under m_ and under ai_, and analysis_state makes the eleventh
  // column. Rows already present read 0 in all of them, while the two pick times added above stay
  // null.
  for (const char* column : {"m_closed_eye", "m_blur", "m_overexposure", "m_underexposure", "m_duplicate",
                             "ai_closed_eye", "ai_blur", "ai_overexposure", "ai_underexposure", "ai_duplicate",
                             "analysis_state"}) {
    addColumnIfMissing(db, "sp_images", column, "INTEGER NOT NULL DEFAULT 0");
  }
}

void migrateFcImageScenesManyToMany(SqliteConnection& db) {
  if (!tableExists(db, "fc_image_scenes")) return;
  // SQLite keeps the text of the CREATE statement, and the key is recognised in it by wording.
  // Case is ignored but spacing is not: a key spelled "PRIMARY KEY(image_id,scene_cluster_id)"
  // would not match, and the table would be rebuilt on each call.
  const QVariant sql =
      db.queryValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name='fc_image_scenes' LIMIT 1"));
  if (!sql.isValid()) return;
  if (sql.toString().toLower().contains(QLatin1String("primary key (image_id, scene_cluster_id)"))) return;

  rebuildWithForeignKeysOff(db, [&] {
    db.execute(QStringLiteral("DROP TABLE IF EXISTS fc_image_scenes__m2m"));
    createTable(db, "fc_image_scenes__m2m", kFcImageScenesBody, IfNotExists::No);
    // Each old row becomes one image and scene pair. OR IGNORE drops a repeated pair, which the
    // composite key would otherwise reject and so stop the copy.
    db.execute(QStringLiteral("INSERT OR IGNORE INTO fc_image_scenes__m2m (image_id, scene_cluster_id) "
                              "SELECT image_id, scene_cluster_id FROM fc_image_scenes"));
    db.execute(QStringLiteral("DROP TABLE fc_image_scenes"));
    db.execute(QStringLiteral("ALTER TABLE fc_image_scenes__m2m RENAME TO fc_image_scenes"));
  });
}

void migratePrPresetsFacialColumns(SqliteConnection& db) {
  if (!tableExists(db, "pr_presets")) return;
  addColumnIfMissing(db, "pr_presets", "skin_clarity_degree", "REAL DEFAULT 0");
  // Each stem yields three columns: eye_size gives eye_size_left and eye_size_right, both starting
  // at 0, and eye_size_linked, starting at 1.
  for (const char* stem : {"eye_size", "eye_distance", "eye_tilt", "eye_position"}) {
    addColumnIfMissing(db, "pr_presets", QStringLiteral("%1_left").arg(stem), "REAL DEFAULT 0");
    addColumnIfMissing(db, "pr_presets", QStringLiteral("%1_right").arg(stem), "REAL DEFAULT 0");
    addColumnIfMissing(db, "pr_presets", QStringLiteral("%1_linked").arg(stem), "INTEGER DEFAULT 1");
  }
  for (const char* column : {"nose_size_adjust", "nose_height_adjust", "nose_lr_adjust", "nose_bridge_adjust",
                             "nose_ala_adjust", "nose_tip_adjust", "mouth_size_adjust", "mouth_width_adjust",
                             "mouth_ud_adjust", "mouth_lr_adjust", "mouth_tilt_adjust"}) {
    addColumnIfMissing(db, "pr_presets", column, "REAL DEFAULT 0");
  }
}

// Numbers the replacements of each image from 1, oldest first, with the id breaking ties. If ids
// 4, 9 and 12 have times 100, 80 and 100, then 9 gets 1, 4 gets 2 and 12 gets 3. Rows whose target
// face no longer exists keep the 0 of the new column. updated_at is not touched, so a repeat run
// finds the same order.
void migrateOgpFaceReplacementsBlendSeq(SqliteConnection& db) {
  if (!tableExists(db, "ogp_face_replacements")) return;
  addColumnIfMissing(db, "ogp_face_replacements", "blend_seq", "INTEGER NOT NULL DEFAULT 0");
  const auto images = db.query(QStringLiteral(
      "SELECT DISTINCT tf.image_id AS image_id FROM ogp_face_replacements r "
      "JOIN ogp_faces tf ON tf.id = r.target_face_id"));
  SqliteStatement list = db.prepare(QStringLiteral(
      "SELECT r.id AS id FROM ogp_face_replacements r JOIN ogp_faces tf ON tf.id = r.target_face_id "
      "WHERE tf.image_id = ? ORDER BY r.updated_at ASC, r.id ASC"));
  // Can only be prepared once blend_seq exists, so the column is added before this point.
  SqliteStatement update = db.prepare(QStringLiteral("UPDATE ogp_face_replacements SET blend_seq = ? WHERE id = ?"));
  for (const QVariantMap& image : images) {
    list.reset();
    list.bind(1, image.value("image_id"));
    // The ids are read to the end before the first update, so the select is not still stepping
    // through the table while its rows are being written.
    QList<qint64> ids;
    while (list.step()) ids.append(list.columnInt64(0));
    for (int i = 0; i < ids.size(); ++i) {
      update.reset();
      update.bindInt64(1, i + 1);
      update.bindInt64(2, ids[i]);
      update.run();
    }
  }
}

// Only values above 10 count as percentages, and converted ones end at 2.8 or less, so a second
// run leaves them alone. 100 becomes 2.3; 50 becomes 1.15 and is then raised to 1.5; 130 becomes
// 2.99 and is cut to 2.8. Clamping first would turn every percentage into 2.8.
void migrateOgpReplaceRangeToCropScale(SqliteConnection& db) {
  if (!tableExists(db, "ogp_face_replacements")) return;
  db.execute(QStringLiteral(
      "UPDATE ogp_face_replacements SET replace_range = (replace_range / 100.0) * 2.3 WHERE replace_range > 10"));
  db.execute(QStringLiteral("UPDATE ogp_face_replacements SET replace_range = MIN(2.8, MAX(1.5, replace_range))"));
}

void dropOgpImagesWorkingPathColumns(SqliteConnection& db) {
  if (!tableExists(db, "ogp_images")) return;
  dropColumnIfExists(db, "ogp_images", "working_path");
  dropColumnIfExists(db, "ogp_images", "is_edited");
}

// The replacements go first because they are found through ogp_faces: once the faces were deleted,
// the subquery would return nothing. A replacement goes even if only its source is a reference
// face. The image rows stay and are only flagged as deleted.
void purgeOgpReferenceAssets(SqliteConnection& db) {
  if (!tableExists(db, "ogp_images")) return;
  const QString referenceFaces = QStringLiteral(
      "SELECT f.id FROM ogp_faces f JOIN ogp_images i ON i.id = f.image_id WHERE IFNULL(i.is_reference_asset, 0) = 1");
  db.execute(QStringLiteral("DELETE FROM ogp_face_replacements WHERE target_face_id IN (%1) OR source_face_id IN (%1)")
                 .arg(referenceFaces));
  db.execute(QStringLiteral(
      "DELETE FROM ogp_faces WHERE image_id IN (SELECT id FROM ogp_images WHERE IFNULL(is_reference_asset, 0) = 1)"));
  db.execute(QStringLiteral("UPDATE ogp_images SET is_deleted = 1 WHERE IFNULL(is_reference_asset, 0) = 1"));
}

void dropOgpFaceReplacementLockColumns(SqliteConnection& db) {
  if (!tableExists(db, "ogp_face_replacements")) return;
  dropColumnIfExists(db, "ogp_face_replacements", "edit_locked_stroke_seq");
  dropColumnIfExists(db, "ogp_face_replacements", "edit_locked");
}

// Unlike the step 3 rebuild, this one puts no literal in place of an absent column: all fifteen
// columns must already exist, or the copy fails. target_baked_face_id is not in the list, so
// copied rows take its default.
void migrateOgpFaceReplacementsForBaked(SqliteConnection& db) {
  if (!tableExists(db, "ogp_face_replacements")) {
    createOgpFaceReplacementsTable(db);
    return;
  }
  createTable(db, "ogp_face_replacements_v47", kOgpFaceReplacementsBody, IfNotExists::Yes);
  const QString columns = QStringLiteral(
      "id, project_id, target_face_id, source_face_id, fusion_mode, replace_eyes_only, identity_enhance, "
      "expression_weight, eye_retarget_weight, lip_retarget_weight, face_sharpen_amount, replace_range, "
      "expression_controls_json, blend_seq, updated_at");
  db.execute(QStringLiteral("INSERT INTO ogp_face_replacements_v47 (%1) SELECT %1 FROM ogp_face_replacements")
                 .arg(columns));
  db.execute(QStringLiteral("DROP TABLE ogp_face_replacements"));
  db.execute(QStringLiteral("ALTER TABLE ogp_face_replacements_v47 RENAME TO ogp_face_replacements"));
  // A second replacement of the same target face would make the unique index
  // below fail at every start; the newest one stays.
  const int removed = db.execute(
      QStringLiteral("DELETE FROM ogp_face_replacements WHERE target_face_id IS NOT NULL AND EXISTS ("
                     "SELECT 1 FROM ogp_face_replacements n WHERE n.target_face_id = ogp_face_replacements.target_face_id "
                     "AND (n.updated_at > ogp_face_replacements.updated_at OR "
                     "(n.updated_at = ogp_face_replacements.updated_at AND n.id > ogp_face_replacements.id)))"),
      {});
  // The newest row of a target never meets the delete condition, and each older one is matched
  // against it, so the result does not depend on the order of deletion. With equal times the
  // higher id stays. Rows without a target are not touched.
  if (removed > 0) {
    qWarning().noquote() << QStringLiteral("⚠️ 换脸记录迁移时舍弃 %1 条重复目标的旧记录").arg(removed);
  }
  // The table exists by now, so this call only adds the indexes, which were dropped along with the
  // old table.
  createOgpFaceReplacementsTable(db);
}

}  // namespace zv
