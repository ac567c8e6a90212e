/*
 * Checks the migration steps against real SQLite files in a temporary directory. Most tests build
 * a file as it stood at some older version, add a few rows, open it through
 * openDatabaseWithMigrations and then inspect the schema or the rows. Others call single steps on
 * small hand-made tables, where the input of a conversion is easier to control. The failure tests
 * check that a file which cannot be upgraded, or is too new, stays as it was. The expected version
 * 52 and the table count are written out, so a new step or table means updating them.
 */
#include "data/schema/migration_ladder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "data/database_exceptions.h"
#include "data/schema/migration_steps.h"
#include "data/schema/schema_helpers.h"
#include "data/schema/schema_migrator.h"
#include "data/sqlite/sqlite_connection.h"
#include "data/sqlite/sqlite_error.h"
#include "database/schema_history.h"
#include "database/schema_snapshot.h"

namespace zv {
namespace {

using testing::buildHistoricalSchema;
using testing::readSchema;
using testing::schemaDifferences;

// Each test gets its own fixture object, and with it an empty directory that QTemporaryDir removes
// afterwards.
class MigrationLadderTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a usable
  // directory.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString path(const QString& name) const { return dir_.filePath(name); }

  // A file as an older release left it at `version`; `prepare` may add rows.
  QString historicalFile(int version, const std::function<void(SqliteConnection&)>& prepare = {}) {
    // The counter keeps names apart when one test builds several files, even for the same version.
    const QString file = path(QStringLiteral("v%1_%2.db").arg(version).arg(++files_));
    SqliteConnection db(file, SqliteConnection::OpenMode::ReadWriteCreate);
    // Lets prepare insert rows whose parents are absent, such as replacements without a project or
    // faces. The setting belongs to this connection and is not stored in the file, so it does not
    // carry over to the upgrade.
    db.execute("PRAGMA foreign_keys = OFF");
    buildHistoricalSchema(db, version);
    if (prepare) prepare(db);
    return file;
  }

  // Opens a path that does not exist yet, so the schema is made by the route for new files and can
  // serve as the reference for upgraded ones.
  testing::SchemaSnapshot freshSchema() {
    auto db = openDatabaseWithMigrations(path(QStringLiteral("fresh_%1.db").arg(++files_)), "1.0.0");
    return readSchema(*db);
  }

  QTemporaryDir dir_;
  int files_ = 0;
};

TEST_F(MigrationLadderTest, EveryOlderVersionUpgradesToTheFreshSchema) {
  const auto fresh = freshSchema();
  // Guards the comparison below: two empty snapshots would also show no differences.
  ASSERT_EQ(fresh.tables.size(), 41);
  for (int version = 1; version <= 51; ++version) {
    SCOPED_TRACE(version);
    const QString file = historicalFile(version);
    {
      // The inner scope ends this connection before the upgrade opens the same file.
      SqliteConnection old(file, SqliteConnection::OpenMode::ReadOnly);
      // If the historical file already matched the fresh schema, the check after the upgrade would
      // prove nothing. Even version 51 must differ, as it still lacks the sharpness columns of
      // step 52.
      ASSERT_FALSE(schemaDifferences(fresh, readSchema(old)).isEmpty()) << "history must differ from version 52";
    }
    auto db = openDatabaseWithMigrations(file, "1.0.0");
    EXPECT_EQ(db->userVersion(), 52);
    const QStringList diffs = schemaDifferences(fresh, readSchema(*db), {"ogp_face_replacements", "fc_image_scenes"});
    EXPECT_TRUE(diffs.isEmpty()) << diffs.join("\n").toStdString();
  }
}

// Takes two replacements through the whole ladder from version 2, to see that table rebuilds keep
// ids and links and that columns added on the way hold the values expected of them.
TEST_F(MigrationLadderTest, ReplacementsSurviveBothRebuildsFromVersion2) {
  const QString file = historicalFile(2, [](SqliteConnection& db) {
    db.execute("INSERT INTO ogp_projects (id, name, path, created_at, updated_at) VALUES (1, 'p', '/p', 0, 0)");
    db.execute("INSERT INTO ogp_images (id, project_id, path, created_at) VALUES (1, 1, '/a.jpg', 0)");
    // Faces 1 and 2 serve as targets and faces 3 and 4 as sources, all on photo 1.
    for (int face = 1; face <= 4; ++face) {
      db.execute("INSERT INTO ogp_faces (id, image_id, x, y, width, height, feature) VALUES (?, 1, 0, 0, 1, 1, x'00')",
                 {face});
    }
    // (id, target, source, updated_at): two targets on the same photo.
    db.execute("INSERT INTO ogp_face_replacements (id, project_id, target_face_id, source_face_id, pose_weight, "
               "updated_at) VALUES (7, 1, 1, 3, 0.5, 20), (8, 1, 2, 4, 0.5, 10)");
  });
  auto db = openDatabaseWithMigrations(file, "1.0.0");
  const auto rows = db->query(
      "SELECT id, target_face_id, source_face_id, fusion_mode, identity_enhance, replace_range, blend_seq, "
      "target_baked_face_id FROM ogp_face_replacements ORDER BY id");
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0]["target_face_id"].toInt(), 1);
  EXPECT_EQ(rows[0]["source_face_id"].toInt(), 3);
  EXPECT_EQ(rows[0]["fusion_mode"].toInt(), 0);
  EXPECT_EQ(rows[0]["identity_enhance"].toInt(), 0) << "filled by the default of version 33";
  EXPECT_DOUBLE_EQ(rows[0]["replace_range"].toDouble(), 2.3) << "default 100 of version 35 becomes 2.3";
  EXPECT_EQ(rows[0]["blend_seq"].toInt(), 2) << "later of the two on its photo";
  EXPECT_EQ(rows[1]["blend_seq"].toInt(), 1);
  // An invalid QVariant stands for SQL NULL: the target is a detected face, so no baked face is
  // linked.
  EXPECT_FALSE(rows[0]["target_baked_face_id"].isValid());
}

TEST_F(MigrationLadderTest, OldDuplicateTargetsDoNotBlockTheUpgrade) {
  // A replacements table without the unique target (as an older release may
  // have left it) holding two replacements of face 1.
  const auto withDuplicates = [](int version) {
    // Captures version by value, because the returned function runs after this lambda's parameter
    // is gone.
    return [version](SqliteConnection& db) {
      db.execute("DROP TABLE ogp_face_replacements");
      // Version 2 has its own short table, without the columns that later steps add. Both branches
      // insert the same rows: two replacements of face 1, updated at 5 and 9, and one without a
      // target.
      if (version == 2) {
        db.execute("CREATE TABLE ogp_face_replacements (id INTEGER PRIMARY KEY AUTOINCREMENT, project_id INTEGER "
                   "NOT NULL, target_face_id INTEGER, source_face_id INTEGER NOT NULL, pose_weight REAL, "
                   "updated_at INTEGER NOT NULL)");
        db.execute("INSERT INTO ogp_face_replacements (id, project_id, target_face_id, source_face_id, updated_at) "
                   "VALUES (1, 1, 1, 2, 5), (2, 1, 1, 3, 9), (3, 1, NULL, 2, 1)");
      } else {
        // Taking out NOT NULL UNIQUE permits both the repeated target and the NULL one inserted
        // next.
        db.execute(testing::historicalFaceReplacementsSql(version).replace("NOT NULL UNIQUE", ""));
        db.execute("INSERT INTO ogp_face_replacements (id, project_id, target_face_id, source_face_id, updated_at) "
                   "VALUES (1, 1, 1, 2, 5), (2, 1, 1, 3, 9), (3, 1, NULL, 2, 1)");
      }
    };
  };
  // From version 2 the duplicates meet the early migration in step 3; from 46 they first meet the
  // one in step 47. Each must cope with them.
  for (int version : {2, 46}) {
    SCOPED_TRACE(version);
    auto db = openDatabaseWithMigrations(historicalFile(version, withDuplicates(version)), "1.0.0");
    const auto rows = db->query("SELECT id FROM ogp_face_replacements WHERE target_face_id = 1");
    // Row 2 wins with updated_at 9 against 5 for row 1. Row 3 has no target, so the query does not
    // see it.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["id"].toInt(), 2) << "the newest replacement of the target stays";
  }
}

// Starts at version 28, the last one with a single scene per photo, so that step 29 has links to
// carry over.
TEST_F(MigrationLadderTest, SceneLinksSurviveTheManyToManyRebuild) {
  const QString file = historicalFile(28, [](SqliteConnection& db) {
    db.execute("INSERT INTO fc_projects (id, name, path, created_at, updated_at) VALUES (1, 'p', '/p', 0, 0)");
    db.execute("INSERT INTO fc_images (id, project_id, path, created_at) VALUES (1, 1, 'a', 0), (2, 1, 'b', 0)");
    db.execute("INSERT INTO fc_scene_clusters (id, project_id, name, created_at, updated_at) VALUES (5, 1, 's', 0, 0)");
    db.execute("INSERT INTO fc_image_scenes (image_id, scene_cluster_id) VALUES (1, 5), (2, 5)");
  });
  auto db = openDatabaseWithMigrations(file, "1.0.0");
  EXPECT_EQ(db->queryValue("SELECT group_concat(image_id) FROM (SELECT image_id FROM fc_image_scenes ORDER BY 1)")
                .toString(),
            "1,2");
  // Runs the step a second time on the converted table and compares the stored SQL, which shows
  // that a repeated call does not alter the definition.
  const QString before = db->queryValue("SELECT sql FROM sqlite_master WHERE name='fc_image_scenes'").toString();
  migrateFcImageScenesManyToMany(*db);
  EXPECT_EQ(db->queryValue("SELECT sql FROM sqlite_master WHERE name='fc_image_scenes'").toString(), before);
  db->execute("INSERT INTO fc_scene_clusters (id, project_id, name, created_at, updated_at) VALUES (6, 1, 't', 0, 0)");
  // Photo 1 is already linked to scene 5, so this second link works only in the many-to-many form.
  db->execute("INSERT INTO fc_image_scenes (image_id, scene_cluster_id) VALUES (1, 6)");
  // The same pair of photo and scene must still be refused.
  EXPECT_THROW(db->execute("INSERT INTO fc_image_scenes (image_id, scene_cluster_id) VALUES (1, 6)"), SqliteError);
}

TEST_F(MigrationLadderTest, DataStepsConvertStoredValues) {
  SqliteConnection db(path("steps.db"), SqliteConnection::OpenMode::ReadWriteCreate);
  // The tables hold only the columns that the steps read or write, and the steps are called
  // directly, without the rest of the ladder.
  db.execute("CREATE TABLE gpr_projects (id INTEGER PRIMARY KEY, gpr_adjacent_gap_ui INTEGER)");
  db.execute("INSERT INTO gpr_projects VALUES (1, 50), (2, 30), (3, 25)");
  runMigrationStep(db, 31);
  // Only the 50 becomes 25; the 30 and the existing 25 stay.
  EXPECT_EQ(db.queryValue("SELECT group_concat(gpr_adjacent_gap_ui) FROM gpr_projects").toString(), "25,30,25");

  db.execute("CREATE TABLE ogp_faces (id INTEGER PRIMARY KEY, image_id INTEGER)");
  db.execute("CREATE TABLE ogp_face_replacements (id INTEGER PRIMARY KEY, target_face_id INTEGER, "
             "updated_at INTEGER, replace_range REAL)");
  // Faces 1 to 3 lie on photo 10 and face 4 on photo 11, which makes two separate sequences below.
  db.execute("INSERT INTO ogp_faces VALUES (1, 10), (2, 10), (3, 10), (4, 11)");
  // Step 37: (id, updated_at) = (7, 5), (9, 3), (8, 3) on one photo; 10 has no target face row.
  db.execute("INSERT INTO ogp_face_replacements VALUES (7, 1, 5, 100), (9, 2, 3, 120), (8, 3, 3, 50), "
             "(10, 99, 1, 9), (11, 4, 1, 2.0), (12, NULL, 1, NULL)");
  migrateOgpFaceReplacementsBlendSeq(db);
  // Numbering restarts on each photo and follows updated_at, then id. On photo 10, rows 8 and 9
  // share time 3 and get 1 and 2 by id, and row 7 with time 5 gets 3. Row 11 is alone on photo 11
  // and gets 1. Row 10 points at a missing face and row 12 at none, so both get 0.
  EXPECT_EQ(db.queryValue("SELECT group_concat(id || ':' || blend_seq) FROM "
                          "(SELECT id, blend_seq FROM ogp_face_replacements ORDER BY id)")
                .toString(),
            "7:3,8:1,9:2,10:0,11:1,12:0");

  migrateOgpReplaceRangeToCropScale(db);
  const auto rows = db.query("SELECT id, replace_range FROM ogp_face_replacements ORDER BY id");
  // The old 100 becomes 2.3 and 120 becomes 2.76, in proportion. In proportion 50 would give 1.15,
  // but 1.5 is expected. The stored 2.0 stays, 9 becomes 2.8 and NULL stays NULL.
  const struct {
    int id;
    QVariant expected;
  } cases[] = {{7, 2.3}, {8, 1.5}, {9, 2.76}, {10, 2.8}, {11, 2.0}, {12, QVariant()}};
  ASSERT_EQ(rows.size(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(cases[i].id);
    if (!cases[i].expected.isValid()) {
      EXPECT_FALSE(rows[i]["replace_range"].isValid());
    } else {
      // Compared with a tolerance because the converted values are floating point products.
      EXPECT_NEAR(rows[i]["replace_range"].toDouble(), cases[i].expected.toDouble(), 1e-9);
    }
  }
}

// Photo 1 is the reference photo and photo 2 an ordinary one, upgraded from the version just
// before step 42.
TEST_F(MigrationLadderTest, ReferencePhotosAreRetiredWithoutFacesOrReplacements) {
  const QString file = historicalFile(41, [](SqliteConnection& db) {
    db.execute("INSERT INTO ogp_projects (id, name, path, created_at, updated_at) VALUES (1, 'p', '/p', 0, 0)");
    db.execute("INSERT INTO ogp_images (id, project_id, path, created_at, is_reference_asset) "
               "VALUES (1, 1, 'ref', 0, 1), (2, 1, 'shot', 0, 0)");
    db.execute("INSERT INTO ogp_faces (id, image_id, x, y, width, height, feature) VALUES "
               "(1, 1, 0, 0, 1, 1, x'00'), (2, 2, 0, 0, 1, 1, x'00'), (3, 2, 0, 0, 1, 1, x'00')");
    // Replacement 1 takes its source from face 1 on the reference photo and must go with it.
    // Replacement 2 uses faces 3 and 2, both on the ordinary photo, and must stay.
    db.execute("INSERT INTO ogp_face_replacements (id, project_id, target_face_id, source_face_id, updated_at) "
               "VALUES (1, 1, 2, 1, 0), (2, 1, 3, 2, 0)");
  });
  auto db = openDatabaseWithMigrations(file, "1.0.0");
  // The reference photo keeps its row but is marked as deleted, whereas its face row is really
  // removed. The inner ORDER BY gives group_concat its rows in id order.
  EXPECT_EQ(db->queryValue("SELECT group_concat(id || ':' || is_deleted) FROM (SELECT * FROM ogp_images ORDER BY id)").toString(), "1:1,2:0");
  EXPECT_EQ(db->queryValue("SELECT group_concat(id) FROM (SELECT id FROM ogp_faces ORDER BY id)").toString(), "2,3");
  EXPECT_EQ(db->queryValue("SELECT group_concat(id) FROM ogp_face_replacements").toString(), "2");
}

TEST_F(MigrationLadderTest, StepsLeaveCurrentTablesUntouched) {
  SqliteConnection db(path("idem.db"), SqliteConnection::OpenMode::ReadWriteCreate);
  db.execute("CREATE TABLE ogp_face_replacements (id INTEGER PRIMARY KEY, expression_weight REAL, updated_at INTEGER)");
  db.execute("CREATE TABLE pp_projects (id INTEGER PRIMARY KEY)");
  db.execute("CREATE TABLE pp_project_settings (id INTEGER PRIMARY KEY)");
  // SQLite raises this counter whenever the schema changes, so an equal value afterwards shows
  // that no table was altered or rebuilt, even into the same shape.
  const auto cookie = [&] { return db.queryValue("PRAGMA schema_version").toInt(); };
  const int before = cookie();
  migrateOgpFaceReplacementsToFinalSchema(db);  // no pose_weight, nullable weights
  // The column exists as INTEGER. Its name alone decides, so asking for TEXT neither changes it
  // nor fails.
  EXPECT_FALSE(addColumnIfMissing(db, "ogp_face_replacements", "updated_at", "TEXT"));
  EXPECT_FALSE(dropColumnIfExists(db, "ogp_face_replacements", "pose_weight"));
  EXPECT_EQ(cookie(), before) << "no schema statement ran";

  ensurePickPhotoSchema(db);  // pp_images is missing: the other two are completed
  // The id plus five added columns; the settings table below ends with its id plus seventeen.
  EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM pragma_table_info('pp_projects')").toInt(), 6);
  EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM pragma_table_info('pp_project_settings')").toInt(), 18);
  // Unlike ensurePickPhotoSchema, which passes over the missing table, the plain helper reports
  // it.
  EXPECT_THROW(addColumnIfMissing(db, "pp_images", "x", "TEXT"), SqliteError);
}

TEST_F(MigrationLadderTest, FailedLastStepLeavesTheFileAsItWas) {
  // Step 50 adds id_photo_crop_enabled, which SQLite sees as a duplicate of
  // this upper-case column; every earlier step (46 to 49) must roll back.
  const QString file = historicalFile(45, [](SqliteConnection& db) {
    // Because the table exists, step 49 keeps it instead of creating its own. It needs project_id,
    // as step 49 builds an index on that column and would otherwise fail before step 50 is
    // reached.
    db.execute("CREATE TABLE pm_images (id INTEGER PRIMARY KEY, project_id INTEGER, ID_PHOTO_CROP_ENABLED INTEGER)");
  });
  testing::SchemaSnapshot before;
  {
    SqliteConnection db(file, SqliteConnection::OpenMode::ReadOnly);
    before = readSchema(db);
  }
  EXPECT_THROW(openDatabaseWithMigrations(file, "1.0.0"), SqliteError);
  SqliteConnection db(file, SqliteConnection::OpenMode::ReadOnly);
  // The version number has to roll back together with the tables; otherwise the next open would
  // skip steps that never took effect.
  EXPECT_EQ(db.userVersion(), 45);
  const QStringList diffs = schemaDifferences(before, readSchema(db));
  EXPECT_TRUE(diffs.isEmpty()) << diffs.join("\n").toStdString();
}

TEST_F(MigrationLadderTest, PpLinkValiditiesDefaultToThreeDaysAfterStep51AndStoredCodesStay) {
  // Stores the codes 4 and 0, neither of which is the new default 1, so a rebuild that overwrote
  // them would show.
  const QString file = historicalFile(50, [](SqliteConnection& db) {
    db.execute("INSERT INTO pp_projects (id, name, path, created_at, updated_at, remote_pick_token_validity) "
               "VALUES (1, 'a', '/a', 0, 0, 4), (2, 'b', '/b', 0, 0, 0)");
    db.execute("INSERT INTO pp_images (id, project_id, path, name, created_at) VALUES (1, 1, '/a/1.jpg', '1.jpg', 0)");
  });
  auto db = openDatabaseWithMigrations(file, "1.0.0");
  EXPECT_EQ(db->queryValue("SELECT group_concat(remote_pick_token_validity) FROM pp_projects ORDER BY id").toString(),
            "4,0");
  // Leaves out both validity columns so that the new defaults fill them.
  db->execute("INSERT INTO pp_projects (name, path, created_at, updated_at) VALUES ('c', '/c', 0, 0)");
  EXPECT_EQ(db->query("SELECT remote_pick_token_validity AS p, remote_delivery_token_validity AS d FROM pp_projects "
                      "WHERE name = 'c'")
                .first(),
            (QVariantMap{{"p", 1}, {"d", 1}}));
  // The photos survived the rebuild and still cascade with their project.
  EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM pp_images").toInt(), 1);
  // SQLite returns one row for each broken reference, so an empty result means that the photo
  // still finds its project.
  EXPECT_TRUE(db->query("PRAGMA foreign_key_check").isEmpty());
  // Project 1 owns the only photo, so the count drops to 0 only if the cascade still works after
  // the rebuild.
  db->execute("DELETE FROM pp_projects WHERE id = 1");
  EXPECT_EQ(db->queryValue("SELECT COUNT(*) FROM pp_images").toInt(), 0);
}

TEST_F(MigrationLadderTest, NewerFileIsRefusedAndKeptAsItIs) {
  const QString file = path("v52.db");
  {
    SqliteConnection db(file, SqliteConnection::OpenMode::ReadWriteCreate);
    db.execute("CREATE TABLE future (x INTEGER)");
    // One above the highest supported version, which is enough to be refused.
    db.setUserVersion(53);
  }
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Keeps the whole file content, so the comparison at the end also notices a change in the file
  // header that a schema comparison could miss.
  const QByteArray bytes = f.readAll();
  f.close();
  try {
    openDatabaseWithMigrations(file, "9.8.7");
    // Reached only when the open succeeds. The exception is caught by hand because its version
    // fields are checked as well as its type.
    FAIL() << "no error";
  } catch (const DatabaseIncompatibleException& e) {
    EXPECT_EQ(e.dbVersion(), 53);
    EXPECT_EQ(e.appVersion(), "9.8.7");
    EXPECT_EQ(e.maxSupported(), 52);
  }
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes);
}

}  // namespace
}  // namespace zv
