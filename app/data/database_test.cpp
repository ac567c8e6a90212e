/*
 * Exercises AppDatabase against real files in a temporary folder: creation, upgrade with backup,
 * refusal of newer, damaged or unwritable files, write order, release, wipe and restore. Opening
 * happens on use, so tests prepare the file first and then call read, runWrite or database() to
 * trigger it. Results arrive as futures, and a failure surfaces when the future is waited on.
 * Where a test looks at the file directly after using the database, it often destroys or releases
 * the AppDatabase first.
 */
#include "data/database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "data/database_exceptions.h"
#include "database/database_test_support.h"
#include "database/schema_history.h"

namespace zv {
namespace {

using testing::failureOf;
using testing::fileBytes;

// Gives each test its own folder and paths. The database folder is created but the file is not, so
// a test decides whether AppDatabase finds nothing, an old schema or a damaged file.
class AppDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("zorvik_ai/db/zorvik_ai.db");
    backup_ = dir_.filePath("zorvik_ai/db/backups/zorvik_ai.backup.db");
    QDir().mkpath(QFileInfo(path_).path());
  }

  std::unique_ptr<AppDatabase> makeDatabase() {
    // The version given here is the one expected later in the refusal text and in the backup's
    // record.
    return std::make_unique<AppDatabase>(AppDatabase::Options{path_, "2.0.0"});
  }

  // A real file of an older schema, with one marker row of our own.
  void makeHistoricalFile(int version, const QString& marker) {
    // The connection is local, so it is closed before a test lets AppDatabase open the same path.
    SqliteConnection db(path_, SqliteConnection::OpenMode::ReadWriteCreate);
    testing::buildHistoricalSchema(db, version);
    db.execute("CREATE TABLE marker (text TEXT)");
    db.execute("INSERT INTO marker VALUES (?)", {marker});
  }

  QTemporaryDir dir_;
  QString path_;
  QString backup_;
};

TEST_F(AppDatabaseTest, NewFileIsCreatedAtVersion52InWalModeWithoutBackup) {
  auto database = makeDatabase();
  const auto state = database
                         ->read([](SqliteConnection& db) {
                           // All values are read through one connection, because foreign_keys is a
                           // setting of the connection and not of the file.
                           return QStringList{QString::number(db.userVersion()),
                                              db.queryValue("PRAGMA journal_mode").toString(),
                                              db.queryValue("PRAGMA foreign_keys").toString(),
                                              db.queryValue("SELECT COUNT(*) FROM sqlite_master WHERE type='table' "
                                                            "AND name NOT LIKE 'sqlite_%'")
                                                  .toString()};
                         })
                         .result();
  // Schema version, journal mode, foreign keys on, and 41 tables without SQLite's internal ones. A
  // schema change that adds a table or raises the version must update these numbers.
  EXPECT_EQ(state, (QStringList{"52", "wal", "1", "41"}));
  EXPECT_FALSE(QFileInfo::exists(backup_));
}

TEST_F(AppDatabaseTest, OlderFileIsBackedUpThenUpgraded) {
  // Version 49 is below the supported 52, so opening has to upgrade; the marker row shows whether
  // the user's data came through.
  makeHistoricalFile(49, "old");
  auto database = makeDatabase();
  EXPECT_EQ(database->read([](SqliteConnection& db) { return db.userVersion(); }).result(), 52);
  // Closes the database before the file is read from outside.
  database.reset();
  EXPECT_EQ(testing::markerOf(path_), "old");
  ASSERT_TRUE(QFileInfo::exists(backup_));
  SqliteConnection backup(backup_, SqliteConnection::OpenMode::ReadOnly);
  EXPECT_EQ(backup.userVersion(), 49) << "the backup is the file before the upgrade";

  // Opening the now current file takes no second backup.
  const QByteArray before = fileBytes(backup_);
  // Removed so that its absence after reopening shows that no backup was written.
  QFile::remove(dir_.filePath("zorvik_ai/db/backups/zorvik_ai.backup.meta.json"));
  database = makeDatabase();
  database->database().waitForFinished();
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("zorvik_ai/db/backups/zorvik_ai.backup.meta.json")));
  EXPECT_EQ(fileBytes(backup_), before);
}

TEST_F(AppDatabaseTest, NewerFileIsRefusedOnEveryAttempt) {
  testing::makeDatabaseAtVersion(path_, 53);
  // The bytes are kept to prove that a refusal leaves the newer file untouched.
  const QByteArray before = fileBytes(path_);
  auto database = makeDatabase();
  // The second attempt checks that a failed opening is not remembered as a success: the same
  // instance must refuse again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      database->database().waitForFinished();
      FAIL() << "no error";
    } catch (const DatabaseIncompatibleException& e) {
      EXPECT_EQ(e.summary(), QStringLiteral("本地数据（数据库版本 53）由更高版本应用创建，当前版本 2.0.0 最高仅支持数据库版本 52。"));
      EXPECT_EQ(e.message(), e.summary() + QStringLiteral(" 请升级应用，或在充分了解风险后清空本地数据。"));
    }
  }
  EXPECT_EQ(fileBytes(path_), before);
}

TEST_F(AppDatabaseTest, DamagedFileEndsInAClearErrorAndStaysAsItWas) {
  makeHistoricalFile(49, "x");
  {
    SqliteConnection db(path_, SqliteConnection::OpenMode::ReadWrite);
    db.execute("CREATE TABLE filler (b BLOB)");
    // 64 rows of 4000 random bytes add about 256 KB, so cutting the file in half later removes
    // pages that the database still refers to.
    for (int i = 0; i < 64; ++i) db.execute("INSERT INTO filler VALUES (randomblob(4000))");
  }
  const QString notADatabase = dir_.filePath("other/zorvik_ai/db/zorvik_ai.db");
  QDir().mkpath(QFileInfo(notADatabase).path());
  QFile junk(notADatabase);
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // 5000 identical bytes carry no SQLite header, which gives a second kind of damage beside the
  // truncated database.
  junk.write(QByteArray(5000, 'j'));
  junk.close();
  QFile truncated(path_);
  ASSERT_TRUE(truncated.resize(truncated.size() / 2));

  // Both kinds must end in the same exception type, name the file in the message and leave its
  // bytes as they were.
  for (const QString& file : {path_, notADatabase}) {
    SCOPED_TRACE(file.toStdString());
    const QByteArray before = fileBytes(file);
    AppDatabase database(AppDatabase::Options{file, "2.0.0"});
    const auto failure = failureOf(database.database());
    ASSERT_TRUE(failure);
    try {
      std::rethrow_exception(failure);
    } catch (const DatabaseCorruptException& e) {
      EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "unexpected error: " << e.what();
    }
    EXPECT_EQ(fileBytes(file), before);
  }
  EXPECT_FALSE(QFileInfo::exists(backup_)) << "a damaged file never replaces the backup";
}

TEST_F(AppDatabaseTest, WritesRunInOrderAndAFailedWriteDoesNotBlockTheNext) {
  auto database = makeDatabase();
  auto created = database->runWrite([](SqliteConnection& db) { db.execute("CREATE TABLE log (n INTEGER)"); });
  QList<QFuture<void>> writes;
  for (int i = 0; i < 20; ++i) {
    writes.append(database->runWrite([i](SqliteConnection& db) {
      db.execute("INSERT INTO log VALUES (?)", {i});
      // Thrown after the INSERT on purpose: the future of write 5 fails, yet its row stays,
      // because runWrite alone does not undo what the callback has done.
      if (i == 5) throw StateError("write 5 fails after its insert");
    }));
  }
  EXPECT_FALSE(failureOf(created));
  EXPECT_TRUE(failureOf(writes[5]));
  EXPECT_FALSE(failureOf(writes[6]));
  const QString order =
      database->read([](SqliteConnection& db) { return db.queryValue("SELECT group_concat(n) FROM log").toString(); })
          .result();
  // The 5 is present although that write failed, and the unbroken sequence shows that the queued
  // writes ran in the order they were submitted.
  EXPECT_EQ(order, "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19");
}

TEST_F(AppDatabaseTest, FolderThatStaysReadOnlyRaisesDatabaseReadonlyException) {
  testing::makeDatabaseAtVersion(path_, 52);
  const QString folder = QFileInfo(path_).path();
  // Owned by someone else and not writable: the repair cannot change it.
  if (::chown(folder.toUtf8().constData(), 65534, 65534) != 0) GTEST_SKIP() << "needs to hand the folder to another user";
  // Mode 0555 lets the folder be listed but no file be created in it, and SQLite needs to create
  // its log files there in WAL mode.
  ASSERT_EQ(::chmod(folder.toUtf8().constData(), 0555), 0);
  {
    // A privileged user ignores file modes, so the test means something only while that override
    // is given up. It is skipped where this cannot be done.
    testing::ScopedFilePermissionsEnforced enforced;
    if (!enforced.enforced()) GTEST_SKIP() << "cannot give up the permission override";
    AppDatabase database(AppDatabase::Options{path_, "2.0.0"});
    try {
      database.database().waitForFinished();
      ADD_FAILURE() << "no error";
    } catch (const DatabaseReadonlyException& e) {
      EXPECT_EQ(e.path(), path_);
      EXPECT_EQ(e.summary(), QStringLiteral("无法在以下路径读写本地数据库：\n") + path_ +
                                 QStringLiteral("\n常见原因：当前用户对文件夹没有写入权限、文件属于其他用户（例如曾以 sudo 启动）、或磁盘以只读方式挂载。"));
      EXPECT_EQ(e.message(), e.summary() + QStringLiteral(" 可尝试修复权限后重试，或在充分了解风险后清空本地数据。"));
    }
  }
  ::chmod(folder.toUtf8().constData(), 0755);
}

TEST_F(AppDatabaseTest, ReleaseClosesAndTheNextCallOpensAgain) {
  auto database = makeDatabase();
  // Waiting makes sure the table is committed before the release is requested.
  database->runWrite([](SqliteConnection& db) { db.execute("CREATE TABLE t (x INTEGER)"); }).waitForFinished();
  database->releaseForFullReset().waitForFinished();
  EXPECT_FALSE(QFileInfo::exists(path_ + "-wal")) << "closing the last connection merges the log";
  // The read reopens the file by itself. Getting 0 rather than an SQL error also shows that table
  // t survived the closing.
  EXPECT_EQ(database->read([](SqliteConnection& db) { return db.queryValue("SELECT COUNT(*) FROM t").toInt(); })
                .result(),
            0);
}

TEST_F(AppDatabaseTest, WipeRemovesTheDatabaseAndBackupsAndNothingElse) {
  makeHistoricalFile(49, "old");
  auto database = makeDatabase();
  database->database().waitForFinished();  // upgrade: a backup now exists
  ASSERT_TRUE(QFileInfo::exists(backup_));
  const QString projectFile = dir_.filePath("zorvik_ai/projects/p/photo.jpg");
  QDir().mkpath(QFileInfo(projectFile).path());
  // The temporary QFile is closed at the end of the statement and leaves an empty file behind,
  // which is enough for the existence check.
  QFile(projectFile).open(QIODevice::WriteOnly);

  database->wipeLocalDatabase().waitForFinished();
  // Only files are listed, hidden ones included, so an emptied folder that still holds subfolders
  // passes.
  EXPECT_TRUE(QDir(QFileInfo(path_).path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_TRUE(QDir(QFileInfo(backup_).path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(projectFile));
  // The next open starts from an empty database.
  EXPECT_EQ(database->read([](SqliteConnection& db) { return db.userVersion(); }).result(), 52);
}

TEST_F(AppDatabaseTest, RestoreBringsBackTheBackupAndClearsBackups) {
  makeHistoricalFile(49, "before-upgrade");
  auto database = makeDatabase();
  // This first use upgrades the file and takes the backup; the UPDATE then makes the live data
  // differ from it. Without a real restore the final check would read "after".
  database->runWrite([](SqliteConnection& db) { db.execute("UPDATE marker SET text = 'after'"); }).waitForFinished();
  const auto info = database->findBestCompatibleBackup().result();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->schemaVersion, 49);
  EXPECT_EQ(info->appVersion, "2.0.0");

  // A copy that differs only in its version, one above the supported 52, so the refusal can come
  // from nothing else.
  auto tooNew = *info;
  tooNew.schemaVersion = 53;
  EXPECT_TRUE(failureOf(database->restoreFromBackup(tooNew)));
  database->restoreFromBackup(*info).waitForFinished();
  database.reset();
  EXPECT_EQ(testing::markerOf(path_), "before-upgrade");
  // A log left from the replaced database could be applied to the restored file, so neither side
  // file may remain.
  EXPECT_FALSE(QFileInfo::exists(path_ + "-wal"));
  EXPECT_FALSE(QFileInfo::exists(path_ + "-shm"));
  EXPECT_TRUE(QDir(QFileInfo(backup_).path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_FALSE(makeDatabase()->findBestCompatibleBackup().result().has_value());
}

}  // namespace
}  // namespace zv
