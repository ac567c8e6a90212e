/*
 * Exercises how a data root is chosen and how the database file under it is found and kept
 * writable. Each test starts from four empty folders, reached through two injected sources and two
 * environment variables, so no real user folder takes part. The chosen root and the sources are
 * process-wide state, which is why the fixture resets them before and after every test. The later
 * tests build real database files and change real permission bits, and parts that depend on
 * permissions are skipped where the system does not enforce them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "utils/data_errors.h"
#include "data/database_location.h"
#include "data/database_path_guard.h"
#include "database/database_test_support.h"
#include "utils/app_documents_path.h"

namespace zv {
namespace {

// Candidate roots inside a temporary folder: documents, application support,
// LOCALAPPDATA and APPDATA.
class DataRootTest : public ::testing::Test {
 protected:
  // The sources capture `this` and read docs_ and support_ when called, so they are valid only
  // while the fixture lives; TearDown removes them.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const char* name : {"docs", "support", "local", "roaming"}) QDir().mkpath(dir_.filePath(name));
    docs_ = dir_.filePath("docs");
    support_ = dir_.filePath("support");
    setAppDataRootSourcesForTesting(AppDataRootSources{[this] { return docs_; }, [this] { return support_; }});
    qputenv("LOCALAPPDATA", dir_.filePath("local").toUtf8());
    qputenv("APPDATA", dir_.filePath("roaming").toUtf8());
    resetAppDocumentsPathCache();
  }
  void TearDown() override {
    resetAppDocumentsPathCache();
    setAppDataRootSourcesForTesting(std::nullopt);
    qunsetenv("LOCALAPPDATA");
    qunsetenv("APPDATA");
  }

  QTemporaryDir dir_;
  QString docs_;
  QString support_;
};

TEST_F(DataRootTest, CandidatesAreNormalisedAndListedOnce) {
  // Once cleaned, "support/./x/..//" is the support folder again, so four sources give three
  // entries.
  qputenv("APPDATA", (support_ + "/./x/..//").toUtf8());
  EXPECT_EQ(listAppDataRootCandidates(), (QStringList{docs_, support_, dir_.filePath("local")}));
  // A registered root moves to the front: local was third in the list above and is now first,
  // without being listed twice.
  registerAppDocumentsRoot(dir_.filePath("local"));
  EXPECT_EQ(listAppDataRootCandidates().first(), dir_.filePath("local"));
}

TEST_F(DataRootTest, FirstWritableCandidateBecomesTheRoot) {
  {
    testing::ScopedFilePermissionsEnforced enforced;
    if (!enforced.enforced()) GTEST_SKIP() << "cannot give up the permission override";
    // Documents cannot hold the folder (a file stands in its way).
    QFile blocker(QDir(docs_).filePath(kAppDataFolderName));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(getAppDocumentsPath().result(), support_);
  }
  // Finding the root also remembers it, so this reads the cached value without another search.
  EXPECT_EQ(rememberedAppDocumentsRoot().value_or(""), support_);

  // Nothing usable at all: every failure is named, joined by "；".
  resetAppDocumentsPathCache();
  // Each source fails in its own way: documents throws, support is empty, and LOCALAPPDATA lies
  // beneath the blocker, a regular file still on disk, so no folder can be made there.
  setAppDataRootSourcesForTesting(
      AppDataRootSources{[]() -> QString { throw FileSystemError("none"); }, [] { return QString(); }});
  qputenv("LOCALAPPDATA", QDir(docs_).filePath(QString(kAppDataFolderName) + "/sub").toUtf8());
  qunsetenv("APPDATA");
  try {
    getAppDocumentsPathBlocking();
    FAIL() << "no error";
  } catch (const FileSystemError& e) {
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法创建应用数据目录："))) << e.message().toStdString();
  }
  // With no path left to try, the message ends without the colon and the list of failures, hence
  // the exact comparison.
  qunsetenv("LOCALAPPDATA");
  try {
    getAppDocumentsPathBlocking();
    FAIL() << "no error";
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("无法创建应用数据目录"));
  }
}

TEST_F(DataRootTest, RootIsTakenFromTheDatabasePathShape) {
  registerAppDocumentsRootFromDbPath("/x/zorvik_ai/db/zorvik_ai.db");
  EXPECT_EQ(rememberedAppDocumentsRoot().value_or(""), "/x");
  resetAppDocumentsPathCache();
  // Each of these paths differs from the accepted shape in one folder name, and neither may set a
  // root.
  registerAppDocumentsRootFromDbPath("/x/other/db/zorvik_ai.db");
  registerAppDocumentsRootFromDbPath("/x/zorvik_ai/data/zorvik_ai.db");
  EXPECT_FALSE(rememberedAppDocumentsRoot().has_value());
}

TEST_F(DataRootTest, ExistingDatabaseUnderALaterCandidateWins) {
  // Roaming is the last candidate, so finding the file there shows that an existing database
  // outranks the order of the list.
  const QString existing = DatabaseLocation::databasePathUnder(dir_.filePath("roaming"));
  testing::makeDatabaseAtVersion(existing, 50);
  DatabaseLocation location;
  EXPECT_EQ(location.resolve(), existing);
  QFile::remove(existing);
  EXPECT_EQ(location.resolve(), existing) << "resolved once per process";
  location.clearCache();
  EXPECT_EQ(location.resolve(), DatabaseLocation::databasePathUnder(docs_));
}

TEST_F(DataRootTest, GuardRepairsAReadOnlyFolderAndFailsWhenItCannot) {
  const QString dbPath = DatabaseLocation::databasePathUnder(docs_);
  const QString folder = QFileInfo(dbPath).path();
  testing::makeDatabaseAtVersion(dbPath, 50);
  ASSERT_EQ(::chmod(folder.toUtf8().constData(), 0555), 0);
  testing::ScopedFilePermissionsEnforced enforced;
  if (!enforced.enforced()) GTEST_SKIP() << "cannot give up the permission override";
  EXPECT_FALSE(DatabasePathGuard::probeDirWritable(folder));
  DatabasePathGuard::ensureWritable(dbPath);  // repairs: the owner may write again
  EXPECT_TRUE(DatabasePathGuard::probeDirWritable(folder));

  ASSERT_EQ(::chmod((dbPath).toUtf8().constData(), 0444), 0);
  EXPECT_FALSE(DatabasePathGuard::dbFilesAllowWrite(dbPath));
  DatabasePathGuard::ensureWritable(dbPath);
  EXPECT_TRUE(DatabasePathGuard::dbFilesAllowWrite(dbPath));

  // Changing the owner needs privileges; where it fails, this last case is passed over. Once the
  // folder belongs to another user, ensureWritable cannot restore the write bit and has to report
  // the folder in a StateError.
  if (::chown(folder.toUtf8().constData(), 65534, 65534) == 0 && ::chmod(folder.toUtf8().constData(), 0555) == 0) {
    try {
      DatabasePathGuard::ensureWritable(dbPath);
      ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
      EXPECT_TRUE(e.message().startsWith(QStringLiteral("数据库目录不可写：") + folder)) << e.message().toStdString();
    }
  }
}

}  // namespace
}  // namespace zv
