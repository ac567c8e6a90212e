/*
 * Runs the parameter sync and the thumbnail regeneration against a fake engine, with sidecar and
 * cache files in a temporary project folder, and checks the files, notices and signals they leave.
 * The future of a sync completes before its thumbnails are done, so the sync test waits for their
 * bus events before it looks at the cache; regenerateThumbnails() can be awaited directly. The
 * fixture collects notices and thumbnail events in order of arrival.
 */
#include "controller/portrait_retouch/pr_retouch_flows.h"

#include "fake_retouch_flow_engine.h"
#include "utils/event_bus.h"

#include "future_wait.h"
#include "widget_probe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

namespace zv {
namespace {

using testing::FakeRetouchFlowEngine;
using testing_support::awaitCondition;
using testing_support::awaitFuture;

class PrSyncRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    project = home.filePath(QStringLiteral("pr_7"));
    services = engine.services(&sidecars);
    services.notify = [this](const PrNotice& n) { notices.append(n); };
    thumbHandle = bus().on(QString::fromLatin1(events::kPrThumbnailUpdated), [this](const std::any& p) {
      if (const auto* id = std::any_cast<qint64>(&p)) thumbEvents.append(*id);
    });
  }
  // The bus outlives the fixture, and the handler writes into its list.
  void TearDown() override { bus().off(QString::fromLatin1(events::kPrThumbnailUpdated), thumbHandle); }

  // Follows the run's naming: id 3 with "thumb_full" gives cache/3_thumb_full.jpg in the project
  // folder.
  QString cacheFile(qint64 id, const char* kind) const {
    return QDir(project).filePath(QStringLiteral("cache/%1_%2.jpg").arg(id).arg(QString::fromLatin1(kind)));
  }
  void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A missing file reads as empty, so two missing files would compare equal; check that one exists
  // where that matters.
  QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir home;
  QString project;
  FakeRetouchFlowEngine engine;
  XmpUtil sidecars;
  PrFlowServices services;
  QList<PrNotice> notices;
  QList<qint64> thumbEvents;
  EventBus::Handle thumbHandle = 0;
};

TEST_F(PrSyncRunTest, SyncWritesTargetsThenRebuildsTheirThumbnails) {
  // Target 3 has its own eyes and crop; target 5 nothing. The source has a
  // colour adjustment and skin smoothing.
  ASSERT_TRUE(awaitFuture(
      sidecars.save(project, 3, PrAdjustState().copyWith(PrAdjustEdit().eyeSizeLeft(0.4).cropLeft(0.3)))));
  const PrAdjustState source = PrAdjustState().copyWith(PrAdjustEdit().retouchDegree(0.6).exposure(0.5));
  for (qint64 id : {3, 5}) {
    writeFile(cacheFile(id, "preview_full"), "stale");
    writeFile(cacheFile(id, "preview_realtime"), "stale");
    writeFile(cacheFile(id, "thumb_realtime"), "old");
  }

  PrRetouchFlows flows(services, project);
  QSignalSpy busy(&flows, &PrRetouchFlows::busyChanged);
  QList<QPair<qint64, PrAdjustState>> synced;
  // No such photos exist on disk; the fake engine only records the path.
  const QList<PrPhotoRef> targets{{3, QStringLiteral("/photos/c.jpg")}, {5, QStringLiteral("/photos/e.jpg")}};
  ASSERT_TRUE(awaitFuture(flows.syncParamsToSelected(
      source, targets, PrSyncSettings(),
      [&synced](qint64 id, const PrAdjustState& merged) { synced.append({id, merged}); })));

  EXPECT_EQ(busy.count(), 2);
  EXPECT_FALSE(flows.isSyncing());
  ASSERT_EQ(synced.size(), 2);
  EXPECT_EQ(synced[0].first, 3);
  EXPECT_EQ(synced[1].first, 5);
  const PrAdjustState stored3 = testing_support::awaitResult(sidecars.load(project, 3));
  EXPECT_DOUBLE_EQ(stored3.retouchDegree(), 0.6);
  // Only retouchDegree was set on the source, yet the body degree reads 0.6 as well.
  EXPECT_DOUBLE_EQ(stored3.retouchBodyDegree(), 0.6);
  EXPECT_DOUBLE_EQ(stored3.exposure(), 0.5);
  EXPECT_DOUBLE_EQ(stored3.eyeSizeLeft(), 0.4);  // eyes are never copied, even with the face switch on
  EXPECT_DOUBLE_EQ(stored3.cropLeft(), 0.3);  // crop switch off: its own crop stays
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].level, PrNoticeLevel::success);
  EXPECT_EQ(notices[0].content, QStringLiteral("已同步 2 张照片的参数"));

  // Thumbnails: one after the other in the given order, busy marks cleared.
  ASSERT_TRUE(awaitCondition([this] { return thumbEvents.size() == 2; }, "two thumbnails"));
  EXPECT_EQ(thumbEvents, (QList<qint64>{3, 5}));
  EXPECT_TRUE(flows.regeneratingIds().isEmpty());
  ASSERT_EQ(engine.calls.size(), 2);
  EXPECT_EQ(engine.calls[0].input, QStringLiteral("/photos/c.jpg"));
  EXPECT_EQ(engine.calls[0].options.jpegQuality, 85u);
  EXPECT_EQ(engine.calls[0].options.maxDimension, 300u);
  // The crop comes from target 3's own sidecar, which shows that the render used the merged state
  // and not the source.
  EXPECT_DOUBLE_EQ(engine.calls[0].options.cropLeft, 0.3);
  // One release serves the whole run of two photos.
  EXPECT_EQ(engine.releaseCount, 1);
  for (qint64 id : {3, 5}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(QFile::exists(cacheFile(id, "preview_full")));
    EXPECT_FALSE(QFile::exists(cacheFile(id, "preview_realtime")));
    EXPECT_TRUE(QFile::exists(cacheFile(id, "thumb_full")));
    // The exposure is a colour adjustment: the realtime thumbnail follows.
    EXPECT_EQ(readFile(cacheFile(id, "thumb_realtime")), readFile(cacheFile(id, "thumb_full")));
  }
}

TEST_F(PrSyncRunTest, RegenerationKeepsOldFilesWhereNothingChangesOrTheRenderFails) {
  // Recognisable old contents, so that the checks below can tell a kept file from a rewritten one.
  writeFile(cacheFile(1, "thumb_full"), "old full");
  writeFile(cacheFile(1, "thumb_realtime"), "old realtime");
  writeFile(cacheFile(2, "thumb_realtime"), "old realtime 2");
  // Photo 1's render fails; photo 2 has no colour adjustment.
  engine.failInputs.insert(QStringLiteral("/p/1.jpg"));
  PrRetouchFlows flows(services, project);
  QSignalSpy marks(&flows, &PrRetouchFlows::regeneratingChanged);
  ASSERT_TRUE(awaitFuture(flows.regenerateThumbnails({{1, QStringLiteral("/p/1.jpg")}, {2, QStringLiteral("/p/2.jpg")}})));
  // Photo 1 is announced although its render failed, so listeners hear of every photo.
  EXPECT_EQ(thumbEvents, (QList<qint64>{1, 2}));
  EXPECT_TRUE(flows.regeneratingIds().isEmpty());
  EXPECT_EQ(marks.count(), 3);  // both marked, then one cleared after each
  EXPECT_EQ(readFile(cacheFile(1, "thumb_full")), QByteArray("old full"));
  // The failed render ends the work on this photo before the step that replaces the realtime
  // thumbnail.
  EXPECT_EQ(readFile(cacheFile(1, "thumb_realtime")), QByteArray("old realtime"));
  EXPECT_TRUE(QFile::exists(cacheFile(2, "thumb_full")));
  // Photo 2 did get a new full thumbnail, but with default colour modules the realtime one is not
  // touched.
  EXPECT_EQ(readFile(cacheFile(2, "thumb_realtime")), QByteArray("old realtime 2"));
  const QStringList left = QDir(QDir(project).filePath(QStringLiteral("cache")))
                               .entryList(QDir::Files | QDir::Hidden)
                               .filter(QStringLiteral(".partial"));
  EXPECT_TRUE(left.isEmpty());
}

TEST_F(PrSyncRunTest, AProjectWithoutFolderWritesNoCacheInTheWorkingDirectory) {
  const QString cwd = QDir::currentPath();
  // With the working directory moved into the temporary folder, a relative "cache" folder would
  // show up there.
  ASSERT_TRUE(QDir::setCurrent(home.path()));
  PrRetouchFlows flows(services, QString());
  EXPECT_TRUE(flows.cacheDir().isEmpty());
  EXPECT_TRUE(awaitFuture(flows.regenerateThumbnails({{1, QStringLiteral("/p/1.jpg")}})));
  EXPECT_FALSE(QDir(home.path()).exists(QStringLiteral("cache")));
  EXPECT_TRUE(engine.calls.isEmpty());
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  QDir::setCurrent(cwd);
}

TEST_F(PrSyncRunTest, AFailedSidecarWriteIsReportedAndTheOthersStillSync) {
  // A store with its own write function: the write for photo 4 throws, the others go to disk as
  // usual.
  XmpUtil failing([](const QString& path, const QByteArray& bytes) {
    if (path.endsWith(QStringLiteral("/4.xmp"))) throw FileSystemError(QStringLiteral("磁盘已满"));
    XmpUtil::writeAtomically(path, bytes);
  });
  PrFlowServices s = services;
  s.sidecars = &failing;
  PrRetouchFlows flows(s, project);
  QList<qint64> synced;
  const PrAdjustState source = PrAdjustState().copyWith(PrAdjustEdit().exposure(1));
  ASSERT_TRUE(awaitFuture(flows.syncParamsToSelected(
      source, {{4, QStringLiteral("/p/4.jpg")}, {6, QStringLiteral("/p/6.jpg")}}, PrSyncSettings(),
      [&synced](qint64 id, const PrAdjustState&) { synced.append(id); })));
  EXPECT_FALSE(flows.isSyncing());
  // The callback is skipped for photo 4, whose save failed, and photo 6 is still synced after it.
  EXPECT_EQ(synced, QList<qint64>{6});
  EXPECT_DOUBLE_EQ(testing_support::awaitResult(failing.load(project, 6)).exposure(), 1);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].level, PrNoticeLevel::warning);
  // The notice passes on the reason given by the failed write.
  EXPECT_TRUE(notices[0].content.contains(QStringLiteral("磁盘已满")));
}

}  // namespace
}  // namespace zv
