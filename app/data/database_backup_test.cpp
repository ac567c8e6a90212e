/*
 * Runs the backup manager against real SQLite files in a temporary folder. The tests cover a
 * backup taken while a log is pending, the reading of the JSON record, the refusal of unsuitable
 * backups, and the restore with its failure cases. Marker texts stored in the databases show which
 * file's content ended up where, and version numbers steer the compatibility checks.
 */
#include "data/database_backup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "utils/data_errors.h"
#include "database/database_test_support.h"

namespace zv {
namespace {

using Backup = DatabaseBackupManager;

// The framework builds a new fixture for each test, so each gets its own empty folder and no state
// passes between them.
class DatabaseBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes the framework skip the test body, so no test runs with a useless
    // path.
    ASSERT_TRUE(dir_.isValid());
    live_ = dir_.filePath("db/zorvik_ai.db");
    // Has to match what the manager derives from live_: the backup folder beside the database
    // file.
    folder_ = dir_.filePath("db/backups");
  }
  QString inBackups(const char* name) const { return QDir(folder_).filePath(name); }
  // Opening for writing only truncates, so each call replaces the previous record. The file is
  // closed when `meta` goes out of scope, before the caller reads it. The function returns void
  // because ASSERT_TRUE needs that.
  void writeMeta(const QByteArray& json) {
    QDir().mkpath(folder_);
    QFile meta(inBackups(Backup::kBackupMetaFileName));
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
    meta.write(json);
  }

  // Deletes the whole tree when the fixture is destroyed, including anything a failed test left
  // behind.
  QTemporaryDir dir_;
  QString live_;
  QString folder_;
};

TEST_F(DatabaseBackupTest, BackupMergesTheLogAndKeepsOnlyTheNewestCopy) {
  testing::makeDatabaseAtVersion(live_, 40, "first");
  Backup::backupAtRest("1.0.0", live_, 40);
  // Works on the same live file as before, so its markers add up; the final expectation lists
  // first and second together.
  testing::makeDatabaseAtVersion(live_, 41, "second");
  {
    // Leave a write-ahead log with content beside the live file.
    SqliteConnection writer(live_, SqliteConnection::OpenMode::ReadWrite);
    writer.queryValue("PRAGMA journal_mode = WAL");
    // Stops SQLite from merging the log by itself on commit, so the insert below stays in the -wal
    // file until the backup runs.
    writer.execute("PRAGMA wal_autocheckpoint = 0");
    writer.execute("INSERT INTO marker VALUES ('in-wal')");
    // SQLite removes the log when the last connection closes. This second connection is still open
    // when the writer closes, so the log survives.
    SqliteConnection holder(live_, SqliteConnection::OpenMode::ReadOnly);  // keeps the log at close
    holder.queryValue("SELECT COUNT(*) FROM marker");
    writer.close();
    // Guards the test's own setup: with an empty log, the backup would pass without having merged
    // or copied anything.
    ASSERT_GT(QFileInfo(live_ + "-wal").size(), 0);
    Backup::backupAtRest("1.1.0", live_, 41);
  }
  const QString backup = inBackups(Backup::kBackupFileName);
  // The last marker existed only in the log, so finding it in the backup shows that the log's
  // content was carried over.
  EXPECT_EQ(testing::markerOf(backup), "first,second,in-wal");
  EXPECT_EQ(*Backup::readEffectiveUserVersion(backup), 41);
  const QStringList files = QDir(folder_).entryList(QDir::Files | QDir::Hidden);
  EXPECT_TRUE(files.contains(Backup::kBackupMetaFileName));
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QString("db/") + Backup::kSnapshotTempName)));
  const auto meta = Backup::readBackupMeta(folder_);
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->appVersion, "1.1.0");
  const QByteArray json = testing::fileBytes(inBackups(Backup::kBackupMetaFileName));
  // Compares raw text and not parsed JSON, because the order of the keys is part of what is
  // checked. The time between the two ends varies and is left out.
  EXPECT_TRUE(json.startsWith("{\"schemaVersion\":41,\"backedUpAt\":\"")) << json.constData();
  EXPECT_TRUE(json.endsWith("\",\"appVersion\":\"1.1.0\"}")) << json.constData();
}

TEST_F(DatabaseBackupTest, RecordFallsBackToFileTimesAndIsRejectedWhenMalformed) {
  // Writes a backup without a record, so the time must come from the database file and the
  // application version stays empty.
  testing::makeDatabaseAtVersion(inBackups(Backup::kBackupFileName), 45);
  auto info = Backup::findBestCompatible(live_);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->schemaVersion, 45);
  EXPECT_EQ(info->appVersion, "");
  // Allows a second of difference, so the test does not depend on the exact precision of file
  // times.
  EXPECT_LE(qAbs(info->backedUpAt.msecsTo(QFileInfo(inBackups(Backup::kBackupFileName)).lastModified())), 1000);

  writeMeta(R"({"schemaVersion":45,"backedUpAt":"2025-03-04T10:11:12.345678","appVersion":"1.2.3"})");
  info = Backup::findBestCompatible(live_);
  // The fraction .345678 is cut to .345 before parsing, hence 345 milliseconds in the expected
  // local time.
  EXPECT_EQ(info->backedUpAt, QDateTime(QDate(2025, 3, 4), QTime(10, 11, 12, 345)));
  EXPECT_EQ(info->appVersion, "1.2.3");

  // A record without a time is still valid; its own file time stands in, not that of the database.
  writeMeta(R"({"appVersion":"1.2.3"})");
  EXPECT_LE(qAbs(Backup::readBackupMeta(folder_)->backedUpAt.msecsTo(
                QFileInfo(inBackups(Backup::kBackupMetaFileName)).lastModified())),
            1000);
  // In turn: a time of the wrong type, a text that is no date, an array in place of an object,
  // broken JSON, and a version that is not text.
  for (const char* bad : {R"({"backedUpAt":5})", R"({"backedUpAt":"yesterday"})", "[]", "{", R"({"appVersion":1})"}) {
    SCOPED_TRACE(bad);
    writeMeta(bad);
    EXPECT_FALSE(Backup::readBackupMeta(folder_).has_value());
  }
}

TEST_F(DatabaseBackupTest, NewerOrUnreadableBackupIsNotOffered) {
  // 53 lies above the highest version the application opens, so a perfectly readable backup is
  // turned down.
  testing::makeDatabaseAtVersion(inBackups(Backup::kBackupFileName), 53);
  EXPECT_FALSE(Backup::findBestCompatible(live_).has_value());
  QFile::remove(inBackups(Backup::kBackupFileName));
  QFile junk(inBackups(Backup::kBackupFileName));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // These bytes are no SQLite header, so reading the version throws and the search turns that into
  // no result.
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  EXPECT_FALSE(Backup::findBestCompatible(live_).has_value());
}

TEST_F(DatabaseBackupTest, RestoreReplacesTheLiveFileOnlyWithAReadableBackup) {
  // The live version 52 is higher than the backup's 49; the restore compares the backup only with
  // `info`, so this does not block it.
  testing::makeDatabaseAtVersion(live_, 52, "live");
  const QString backup = inBackups(Backup::kBackupFileName);
  testing::makeDatabaseAtVersion(backup, 49, "backup");
  DatabaseBackupInfo info{49, backup, QDateTime::currentDateTime(), ""};

  DatabaseBackupInfo missing = info;
  missing.path = inBackups("absent.db");
  EXPECT_THROW(Backup::restoreToLive(missing, live_), StateError);
  DatabaseBackupInfo understated = info;
  // The file reads 49 but `info` claims 48, which is the case of a backup that changed after it
  // was found.
  understated.schemaVersion = 48;
  EXPECT_THROW(Backup::restoreToLive(understated, live_), StateError);
  // Both refusals come before any file is written, so the live marker must be unchanged.
  EXPECT_EQ(testing::markerOf(live_), "live") << "failed restores leave the live file";

  Backup::restoreToLive(info, live_);
  EXPECT_EQ(testing::markerOf(live_), "backup");
  EXPECT_FALSE(QFileInfo::exists(live_ + "-wal"));
  EXPECT_FALSE(QFileInfo::exists(live_ + "-shm"));
  // A successful rename uses up the temporary file, so nothing may remain under its name.
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QString("db/") + Backup::kRestoreTempName)));
  Backup::clearAll(live_);
  EXPECT_TRUE(QDir(folder_).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace zv
