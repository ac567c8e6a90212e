/*
 * Tests the container against real files in a temporary folder, one folder per test. The
 * process-wide container, folder override and migration source are shared by all tests, so the
 * fixture resets them before and after each one. Tests that check written content follow the real
 * path: change a value, let the event loop run the queued flush, wait for the writer thread, then
 * read the files back.
 */
#include "storage/app_storage.h"
#include "storage/storage_keys.h"
#include "storage/storage_values.h"

#include "utils/data_errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zv {
namespace {

// A file that cannot be opened reads as empty, the same as one without content.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves this helper only; the calling test runs on, marked as failed.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Missing or damaged content also gives an empty object, so comparing with {} does not prove that
// the file is valid JSON.
QJsonObject fileObject(const QString& path) { return QJsonDocument::fromJson(readAll(path)).object(); }

class AppStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // A subfolder, so that a test can place an older data root beside it in the same temporary
    // directory.
    folder_ = dir_.filePath(QStringLiteral("support"));
    QDir().mkpath(folder_);
    setAppStorageFolderOverride(folder_);
    setLegacyStorageRootProvider({});
    // Drops a container left open by earlier code; without this, initAppStorage() would return at
    // once and keep the old folder.
    releaseAppStorageForReset();
  }
  void TearDown() override {
    // The release still writes its files, so it has to come before the temporary directory is
    // deleted with the fixture.
    releaseAppStorageForReset();
    setAppStorageFolderOverride(QString());
    setLegacyStorageRootProvider({});
  }
  // The turn's flush went to the writer; waits until it has written.
  static void awaitTurnWrites() {
    // Checked first because flushNow() would write a pending change itself and so hide that the
    // event loop had not flushed it.
    ASSERT_FALSE(appStorage().hasPendingFlush());
    ASSERT_TRUE(appStorage().flushNow());
  }
  QString mainPath() const { return folder_ + QStringLiteral("/zorvik_ai_storage.gs"); }
  QString backupPath() const { return folder_ + QStringLiteral("/zorvik_ai_storage.bak"); }

  QTemporaryDir dir_;
  QString folder_;
};

TEST_F(AppStorageTest, UseBeforeOpeningAndAfterReleaseFailsWithStateError) {
  try {
    appStorage();
    FAIL() << "no error";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("initAppStorage 未先执行"));
  }
  initAppStorage();
  storage_values::writePhotog(QJsonObject{{QStringLiteral("id"), 7}});
  // Runs the queued flush, which only hands the bytes to the writer; the file may be older until
  // awaitTurnWrites() returns.
  QCoreApplication::processEvents();
  awaitTurnWrites();
  EXPECT_TRUE(fileObject(mainPath()).contains(QStringLiteral("photog")));

  releaseAppStorageForReset();
  EXPECT_THROW(appStorage(), StateError);
  // Releasing empties both files but does not delete them.
  EXPECT_EQ(readAll(mainPath()), QByteArray("{}"));
  EXPECT_EQ(readAll(backupPath()), QByteArray("{}"));
}

TEST_F(AppStorageTest, FreshStartWritesEmptyObjectAndReadsSeeWritesAtOnce) {
  initAppStorage();
  // No event loop turn is needed here, as open() writes a fresh container before it returns.
  EXPECT_EQ(readAll(mainPath()), QByteArray("{}"));
  EXPECT_FALSE(storage_values::hasLaunched());
  // Nothing is stored yet, so this is the reader's default.
  EXPECT_EQ(storage_values::lastLoginType(), 1);
  storage_values::markLaunched();
  EXPECT_TRUE(storage_values::hasLaunched());  // before any flush
  QCoreApplication::processEvents();
  awaitTurnWrites();
  EXPECT_EQ(fileObject(mainPath()).value(QStringLiteral("has_launched")), QJsonValue(true));
  EXPECT_EQ(readAll(backupPath()), readAll(mainPath()));
}

TEST_F(AppStorageTest, TenWritesInOneTurnRewriteTheFileOnce) {
  initAppStorage();
  AppStorage& s = appStorage();
  // Opening a fresh container has already counted one flush, so the test compares with this value
  // and not with zero.
  const int before = s.flushCount();
  for (int i = 0; i < 10; ++i) s.write(QStringLiteral("k%1").arg(i), i);
  EXPECT_EQ(s.flushCount(), before);
  QCoreApplication::processEvents();
  // The count rises when the flush is handed over, not when the file is on disk; the content is
  // checked after the wait below.
  EXPECT_EQ(s.flushCount(), before + 1);
  awaitTurnWrites();
  // The container started empty, so the file holds exactly k0 to k9.
  EXPECT_EQ(fileObject(mainPath()).size(), 10);
}

TEST_F(AppStorageTest, VersionTextsReachTheFileOnlyWithTheNextRealWrite) {
  initAppStorage();
  AppStorage& s = appStorage();
  const int before = s.flushCount();
  storage_values::writeVersionTexts(QStringLiteral("120"), QStringLiteral("1.2.0"), QStringLiteral("windows"));
  QCoreApplication::processEvents();
  // The version texts changed the map without scheduling a flush, so a turn of the event loop
  // writes nothing.
  EXPECT_EQ(s.flushCount(), before);
  EXPECT_FALSE(fileObject(mainPath()).contains(QStringLiteral("version")));
  EXPECT_EQ(storage_values::versionName(), QStringLiteral("1.2.0"));

  storage_values::markLaunched();
  QCoreApplication::processEvents();
  awaitTurnWrites();
  const QJsonObject saved = fileObject(mainPath());
  // A flush writes the whole map, so markLaunched() carries the version texts along.
  EXPECT_EQ(saved.value(QStringLiteral("version")).toString(), QStringLiteral("120"));
  EXPECT_EQ(saved.value(QStringLiteral("platform")).toString(), QStringLiteral("windows"));
}

// One start with given file contents; `expected` is what must be in memory and in the main file
// afterwards.
struct RecoveryCase {
  const char* name;
  QByteArray main;  // empty text: no main file
  QByteArray backup;
  QJsonObject expected;
};

TEST_F(AppStorageTest, DamagedMainFileIsRecoveredFromBackupAndRewritten) {
  const QJsonObject good{{QStringLiteral("photog"), QJsonObject{{QStringLiteral("id"), 3}}}};
  const QByteArray goodBytes = QJsonDocument(good).toJson(QJsonDocument::Compact);
  const RecoveryCase cases[] = {
      {"cut in the middle", goodBytes.left(goodBytes.size() / 2), goodBytes, good},
      {"not an object", "[1,2]", goodBytes, good},
      {"empty after a cut-short write", " ", goodBytes, good},
      {"backup null", "{\"a\":", "null", {}},
      {"both damaged", "{\"a\":", "{\"b\"", {}},
      {"backup missing", "{oops", {}, {}},
      {"intact main wins", "{\"x\":1}", goodBytes, QJsonObject{{QStringLiteral("x"), 1}}},
  };
  for (const RecoveryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the files are removed: releasing the container of the previous case writes
    // {} into both.
    releaseAppStorageForReset();
    QFile::remove(mainPath());
    QFile::remove(backupPath());
    // The case with a single space is not empty text, so its file is created and tests a main file
    // without content.
    if (!c.main.isEmpty()) writeFile(mainPath(), c.main);
    if (!c.backup.isEmpty()) writeFile(backupPath(), c.backup);
    initAppStorage();
    EXPECT_EQ(appStorage().snapshot(), c.expected);
    EXPECT_EQ(fileObject(mainPath()), c.expected);
    // Needed for the cases that expect {}, where the comparison above would also pass with an
    // unreadable file.
    EXPECT_FALSE(QJsonDocument::fromJson(readAll(mainPath())).isNull());
  }
}

TEST_F(AppStorageTest, LegacyFilesAreCopiedOnceFromTheDataRoot) {
  const QString legacy = dir_.filePath(QStringLiteral("documents"));
  QDir().mkpath(legacy);
  const QByteArray content = R"({"photog":{"id":9}})";
  writeFile(legacy + QStringLiteral("/zorvik_ai_storage.gs"), content);
  writeFile(legacy + QStringLiteral("/zorvik_ai_storage.bak"), content);
  setLegacyStorageRootProvider([legacy] { return std::optional<QString>(legacy); });

  initAppStorage();
  EXPECT_EQ(storage_values::photog()->value(QStringLiteral("id")).toInt(), 9);
  // The copied main file was intact, so open() wrote nothing and the backup still equals the
  // source byte for byte.
  EXPECT_EQ(readAll(backupPath()), content);

  // A later start (a new container over the same folder) leaves the
  // application-support copy alone even though the old copy changed.
  storage_values::writeLastLoginType(2);
  // Puts the new login type on disk now, since the second container below reads the files and not
  // this one's memory.
  ASSERT_TRUE(appStorage().flushNow());
  writeFile(legacy + QStringLiteral("/zorvik_ai_storage.gs"), R"({"photog":{"id":1}})");
  // Called directly because initAppStorage() does nothing while the container is open. Both
  // targets exist, so the changed source with id 1 is ignored and id 9 stays.
  migrateStorageFromLegacyRoot(legacy, folder_);
  AppStorage next(folder_);
  next.open();
  EXPECT_EQ(next.readInt(QStringLiteral("lastLoginType")), 2);
  EXPECT_EQ(next.readObject(QStringLiteral("photog"))->value(QStringLiteral("id")).toInt(), 9);
}

TEST_F(AppStorageTest, UnresolvableDataRootSkipsTheMigration) {
  // The provider throws instead of returning none; initAppStorage() catches this error and opens
  // an empty container all the same.
  setLegacyStorageRootProvider([]() -> std::optional<QString> { throw FileSystemError(QStringLiteral("no root")); });
  initAppStorage();
  EXPECT_TRUE(appStorage().snapshot().isEmpty());
}

TEST_F(AppStorageTest, TypedReadersApplyTheirDefaultsAndTakeOverOlderKeys) {
  initAppStorage();
  AppStorage& s = appStorage();
  // Stored under the older key and expected back through aiImageApiSettings() below.
  s.write(QString::fromLatin1(storage_keys::kOgpAiInpaintApiConfig), QJsonObject{{QStringLiteral("v"), 1}});
  s.write(QString::fromLatin1(storage_keys::kOgpAiInpaintGptQuality), QStringLiteral("ultra"));
  s.write(QStringLiteral("remote_pick_token_42"), QStringLiteral("tok"));
  // Text where a number is expected: the reader must fall back to 1 and not convert it to 2.
  s.write(QString::fromLatin1(storage_keys::kLastLoginType), QStringLiteral("2"));

  EXPECT_EQ(storage_values::aiImageApiSettings()->value(QStringLiteral("v")).toInt(), 1);
  EXPECT_FALSE(storage_values::ogpAiInpaintGptQuality().has_value());
  EXPECT_EQ(storage_values::lastLoginType(), 1);
  EXPECT_EQ(storage_values::takeLegacyRemotePickToken(42), QStringLiteral("tok"));
  // The first call took the token out of the storage, so a second one finds none.
  EXPECT_FALSE(storage_values::takeLegacyRemotePickToken(42).has_value());
  EXPECT_FALSE(storage_values::remoteServerEnabled());
  EXPECT_FALSE(storage_values::gpuAccelerationEnabled().has_value());
}

}  // namespace
}  // namespace zv
