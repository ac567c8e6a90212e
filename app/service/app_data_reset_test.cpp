/*
 * Checks the path builders, the pending marker and the whole reset against real files in a
 * temporary folder. The fixture provides three candidate roots plus an outside folder whose
 * content has to survive, and replaces the environment calls that would reach the real
 * application. runReset turns the event loop until the reset ends and returns its reports. A
 * derived fixture also fixes the allowed paths, so that applyIfNeeded can be tested without a
 * reset.
 */
#include "service/app_data_reset_paths.h"
#include "service/app_data_reset_pending.h"
#include "service/app_data_reset_service.h"

#include "utils/data_errors.h"
#include "storage/app_storage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QTest>

#include <gtest/gtest.h>

namespace zv {
namespace {

void writeDataFile(const QString& path, const QByteArray& content = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// A missing marker and an empty list both give an empty array, so a test that must tell them apart
// checks for the file as well.
QJsonArray readMarker() {
  QFile file(AppDataResetPending::markerFile());
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).array();
}

struct Report {
  double fraction;
  QString message;
};

class AppDataResetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    base = QDir(tmp.path());
    // docs, support and local act as candidate roots; outside lies beyond them and holds the link
    // targets.
    for (const char* name : {"docs", "support", "local", "outside"}) base.mkpath(name);
    // The marker is written to the application storage folder, so the override keeps it inside the
    // temporary folder.
    setAppStorageFolderOverride(path("support"));
  }
  void TearDown() override {
    setAppStorageFolderOverride({});
    // The provider is a static that outlasts the fixture and may have captured its this pointer,
    // so it is cleared before the next test.
    AppDataResetPending::setAllowedPathsForTesting({});
  }
  QString path(const QString& relative) const { return QDir::cleanPath(base.filePath(relative)); }

  AppDataResetEnvironment environment(QStringList* calls) {
    // The schedule call stays the standard one, so a reset in these tests writes a real marker
    // file; the other members are replaced.
    AppDataResetEnvironment env = AppDataResetEnvironment::standard();
    env.releaseDatabase = [calls] {
      *calls << "db";
      return QtConcurrent::run([] {});
    };
    env.releaseStorage = [calls] { *calls << "storage"; };
    env.forgetDataRoot = [calls] { *calls << "root"; };
    env.candidateRoots = [this] { return QStringList{path("docs"), path("support"), path("local")}; };
    env.dataRoot = [this] { return path("docs"); };
    return env;
  }

  std::vector<Report> runReset(AppDataResetService& service, QString* error = nullptr) {
    std::vector<Report> reports;
    QFuture<void> done = service.reset([&](double f, const QString& m) { reports.push_back({f, m}); });
    // qWaitFor keeps this thread's event loop running, which the queued progress reports need to
    // arrive; a plain blocking wait would hold them up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 20000));
    try {
      // The future has finished by now, so this serves to rethrow the exception that the reset
      // stored.
      done.waitForFinished();
    } catch (const std::exception& e) {
      if (error) *error = QString::fromUtf8(e.what());
    }
    QCoreApplication::processEvents();
    return reports;
  }

  QTemporaryDir tmp;
  QDir base;
};

TEST_F(AppDataResetTest, DeletesDataFoldersAndStorageFilesButNoLinkTarget) {
  writeDataFile(path("docs/zorvik_ai/db/zorvik_ai.db"));
  writeDataFile(path("docs/zorvik_ai/projects/p1/a.jpg"));
  writeDataFile(path("docs/zorvik_ai/projects/p1/.cover_cache/f1.jpg"));
  writeDataFile(path("docs/keep.txt"));
  writeDataFile(path("docs/zorvik_ai_storage.gs"));
  writeDataFile(path("support/zorvik_ai/zorvik_ai_storage.bak"));
  writeDataFile(path("outside/precious/photo.jpg"));
  writeDataFile(path("outside/single.txt"));
  writeDataFile(path("outside/zorvik_ai_storage.gs"));  // reachable only through the linked data folder
  // Links out of the data folder, and a data folder that is itself a link.
  ASSERT_TRUE(QFile::link(path("outside/precious"), path("docs/zorvik_ai/projects/linked_dir")));
  ASSERT_TRUE(QFile::link(path("outside/single.txt"), path("docs/zorvik_ai/linked_file.txt")));
  ASSERT_TRUE(QFile::link(path("outside"), path("local/zorvik_ai")));

  QStringList calls;
  AppDataResetService service(environment(&calls));
  const QStringList folders = service.collectZorvikAiRoots();
  EXPECT_EQ(folders, (QStringList{path("docs/zorvik_ai"), path("support/zorvik_ai"), path("local/zorvik_ai")}));
  // Counted before the reset, while the files still exist: 13 for the folders (docs 9 entries + 1,
  // support 1 + 1, the link 0 + 1) and 2 storage files, 15 in total.
  const int steps = AppDataResetService::countDeletableItems(folders, service.collectStorageFiles());

  const std::vector<Report> reports = runReset(service);

  EXPECT_EQ(calls, (QStringList{"db", "storage", "root"}));
  EXPECT_FALSE(QFileInfo::exists(path("docs/zorvik_ai")));
  EXPECT_FALSE(QFileInfo::exists(path("support/zorvik_ai")));
  // isSymLink looks at the link itself; the checks on outside show that its target kept its
  // content.
  EXPECT_FALSE(QFileInfo(path("local/zorvik_ai")).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(path("docs/zorvik_ai_storage.gs")));
  EXPECT_TRUE(QFileInfo::exists(path("docs/keep.txt")));
  EXPECT_TRUE(QFileInfo::exists(path("outside/precious/photo.jpg")));
  EXPECT_TRUE(QFileInfo::exists(path("outside/single.txt")));
  EXPECT_TRUE(QFileInfo::exists(path("outside/zorvik_ai_storage.gs")));

  const QJsonArray marker = readMarker();
  QStringList listed;
  for (const auto& v : marker) listed << v.toString();
  const QStringList files{path("docs/zorvik_ai_storage.gs"), path("support/zorvik_ai/zorvik_ai_storage.bak")};
  // The marker stays after a successful reset and lists the folders first. The storage file in
  // outside is not in it, because the data folder leading there is a link.
  EXPECT_EQ(listed, folders + files);

  ASSERT_GE(reports.size(), 4u);
  EXPECT_EQ(reports.front().message, "正在关闭本地连接…");
  EXPECT_EQ(reports[1].message, "正在扫描待删除数据…");
  // The three extra reports are closing, scanning and the final one, so 15 steps give 18.
  EXPECT_EQ(int(reports.size()), steps + 3);
  // Covers the step reports: index 2 follows the scanning report at 0.06, and the last one at 1.0
  // is left out.
  for (size_t i = 2; i + 1 < reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(reports[i].fraction, 0.08);
    EXPECT_LE(reports[i].fraction, 0.99);
    EXPECT_GE(reports[i].fraction, reports[i - 1].fraction);
  }
  EXPECT_EQ(reports.back().fraction, 1.0);
  EXPECT_EQ(reports.back().message, "重置完成，请重启应用");
}

TEST_F(AppDataResetTest, NothingToDeleteStillWritesAnEmptyMarker) {
  QStringList calls;
  AppDataResetEnvironment env = environment(&calls);
  // A data root that cannot be had must not stop the reset; the three candidates are still
  // searched.
  env.dataRoot = []() -> QString { throw FileSystemError("无法创建应用数据目录"); };
  AppDataResetService service(env);
  const std::vector<Report> reports = runReset(service);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().fraction, 1.0);
  EXPECT_EQ(reports.back().message, "没有需要清理的本地数据");
  EXPECT_TRUE(QFileInfo::exists(AppDataResetPending::markerFile()));
  EXPECT_TRUE(readMarker().isEmpty());
}

TEST_F(AppDataResetTest, FailuresToReleaseOrScheduleStopTheReset) {
  writeDataFile(path("docs/zorvik_ai/db/zorvik_ai.db"));
  QStringList calls;
  {
    AppDataResetEnvironment env = environment(&calls);
    // Throws on the worker thread inside deleteAll, before the first deletion, so the database
    // file has to survive.
    env.schedule = [](const QStringList&) { throw FileSystemError("无法写入重置标记"); };
    AppDataResetService service(env);
    QString error;
    runReset(service, &error);
    EXPECT_EQ(error, "无法写入重置标记");
    EXPECT_TRUE(QFileInfo::exists(path("docs/zorvik_ai/db/zorvik_ai.db")));
  }
  {
    AppDataResetEnvironment env = environment(&calls);
    // Fails through the returned future rather than by a direct throw, which exercises the failure
    // handler of the first whenFinished.
    env.releaseDatabase = [] { return QtConcurrent::run([] { throw StateError("数据库关闭失败"); }); };
    AppDataResetService service(env);
    QString error;
    runReset(service, &error);
    EXPECT_EQ(error, "数据库关闭失败");
    EXPECT_TRUE(QFileInfo::exists(path("docs/zorvik_ai/db/zorvik_ai.db")));
  }
}

TEST(AppDataResetProgress, StepFractionStaysInsideItsRange) {
  // The last two cases leave the normal range: 11 of 10 is held to 0.99, and 1 of 0 is taken as 1
  // of 1, so 0.08 + 0.9 = 0.98.
  struct Case {
    int done, total;
    double expected;
  } cases[] = {{0, 10, 0.08}, {5, 10, 0.53}, {10, 10, 0.98}, {11, 10, 0.99}, {1, 0, 0.98}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.done << "/" << c.total);
    EXPECT_NEAR(AppDataResetService::stepFraction(c.done, c.total), c.expected, 1e-12);
  }
}

class AppDataResetPendingTest : public AppDataResetTest {
 protected:
  void SetUp() override {
    AppDataResetTest::SetUp();
    // Replaces the roots of the machine that runs the test, so applyIfNeeded accepts these two
    // paths and no others.
    AppDataResetPending::setAllowedPathsForTesting([this] {
      return QStringList{path("docs/zorvik_ai"), path("docs/zorvik_ai_storage.gs")};
    });
  }
  void writeMarker(const QByteArray& content) { writeDataFile(AppDataResetPending::markerFile(), content); }
};

TEST_F(AppDataResetPendingTest, DeletesOnlyListedPathsTheProgramDerivesItself) {
  writeDataFile(path("docs/zorvik_ai/projects/a.jpg"));
  writeDataFile(path("docs/zorvik_ai_storage.gs"));
  writeDataFile(path("outside/precious/photo.jpg"));
  // Five entries go in; the repeat and the empty one are dropped, which leaves 3. schedule does
  // not consult the allowed paths, so outside/precious is recorded and applyIfNeeded refuses it
  // later.
  AppDataResetPending::schedule({path("docs/zorvik_ai"), path("docs/zorvik_ai"), "", path("outside/precious"),
                                 path("docs/zorvik_ai_storage.gs")});
  EXPECT_EQ(readMarker().size(), 3);

  const QStringList deleted = AppDataResetPending::applyIfNeeded();
  EXPECT_EQ(deleted, (QStringList{path("docs/zorvik_ai"), path("docs/zorvik_ai_storage.gs")}));
  EXPECT_FALSE(QFileInfo::exists(path("docs/zorvik_ai")));
  EXPECT_TRUE(QFileInfo::exists(path("outside/precious/photo.jpg")));
  EXPECT_FALSE(QFileInfo::exists(AppDataResetPending::markerFile()));
}

TEST_F(AppDataResetPendingTest, AStorageFileBehindALinkedDataFolderIsLeftAlone) {
  writeDataFile(path("outside/zorvik_ai_storage.gs"));
  ASSERT_TRUE(QFile::link(path("outside"), path("local/zorvik_ai")));
  const QString behindLink = path("local/zorvik_ai/zorvik_ai_storage.gs");
  // The path is put on the allowed list so that the link check alone can refuse it.
  AppDataResetPending::setAllowedPathsForTesting([behindLink] { return QStringList{behindLink}; });
  AppDataResetPending::schedule({behindLink});
  EXPECT_TRUE(AppDataResetPending::applyIfNeeded().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(path("outside/zorvik_ai_storage.gs")));
  EXPECT_FALSE(QFileInfo::exists(AppDataResetPending::markerFile()));
}

TEST_F(AppDataResetPendingTest, BrokenOrNonArrayMarkersAreDroppedWithoutDeleting) {
  // The first content parses but is no array; the other two fail to parse.
  for (const QByteArray& content : {QByteArray("{\"a\": 1}"), QByteArray("[not json"), QByteArray("")}) {
    SCOPED_TRACE(content.toStdString());
    writeDataFile(path("docs/zorvik_ai/db/zorvik_ai.db"));
    // Written anew in each pass, since applyIfNeeded has removed the previous marker.
    writeMarker(content);
    EXPECT_TRUE(AppDataResetPending::applyIfNeeded().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path("docs/zorvik_ai/db/zorvik_ai.db")));
    EXPECT_FALSE(QFileInfo::exists(AppDataResetPending::markerFile()));
  }
  // No marker: nothing happens.
  EXPECT_TRUE(AppDataResetPending::applyIfNeeded().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(path("docs/zorvik_ai/db/zorvik_ai.db")));
}

TEST(AppDataResetPaths, StandardAllowedPathsAreDataFoldersAndStorageFilesOfEachRoot) {
  // The trailing slash leaves no trace in the result, and the second /r1 is dropped as a repeat.
  const QStringList folders = dataFoldersOfRoots({"/r1", "/r2/", "/r1"});
  EXPECT_EQ(folders, (QStringList{"/r1/zorvik_ai", "/r2/zorvik_ai"}));
  EXPECT_EQ(storageFilesOfRoots({"/r1"}),
            (QStringList{"/r1/zorvik_ai_storage.gs", "/r1/zorvik_ai/zorvik_ai_storage.gs",
                         "/r1/zorvik_ai_storage.bak", "/r1/zorvik_ai/zorvik_ai_storage.bak"}));
}

}  // namespace
}  // namespace zv
