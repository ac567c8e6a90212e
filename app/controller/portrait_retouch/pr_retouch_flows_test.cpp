/*
 * Drives the export runs against a fake engine, with sidecars and photo files in a temporary
 * folder, and checks what a page would notice: bus progress, notices, usage events, opened folders
 * and the files on disk. The fixture builds one set of services whose callbacks append to its
 * lists; a test builds a flows object from them, awaits the returned future and then reads the
 * lists. Bus recorders are created before the run starts, since they hold only what is emitted
 * after they subscribe. Tests that act while a photo is in flight hold the engine at a chosen call
 * and release it before they await the run.
 */
#include "controller/portrait_retouch/pr_retouch_flows.h"

#include "controller/portrait_retouch/pr_pick_project_hand_over.h"
#include "fake_retouch_flow_engine.h"
#include "data/portrait_retouch/pr_export_progress_event.h"
#include "data/portrait_retouch/pr_retouch_events.h"
#include "service/export/running_exports.h"
#include "utils/event_bus.h"

#include "future_wait.h"
#include "widget_probe.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

namespace zv {
namespace {

using testing::FakeRetouchFlowEngine;
using testing_support::awaitResult;
using testing_support::awaitFuture;

struct Progress {
  double progress;
  QString message;
  bool running;
};

// Follows one bus event for the life of a test.
class FlowBusRecorder {
 public:
  // The handler keeps `this`, so a recorder has to stay where it was built for as long as it is
  // subscribed.
  explicit FlowBusRecorder(const char* name) : name_(QString::fromLatin1(name)) {
    handle_ = bus().on(name_, [this](const std::any& p) { payloads.append(p); });
  }
  // The bus outlives the test; a handler left behind would append to a destroyed recorder during a
  // later test.
  ~FlowBusRecorder() { bus().off(name_, handle_); }
  // Kept untyped, in order of arrival, so that one recorder class serves events with different
  // payload types.
  QList<std::any> payloads;

 private:
  QString name_;
  EventBus::Handle handle_;
};

// Payloads that are not a PrExportProgressEvent are left out, so the sizes compared in the tests
// count progress events alone.
QList<Progress> progressOf(const FlowBusRecorder& r) {
  QList<Progress> out;
  for (const std::any& p : r.payloads) {
    if (const auto* e = prEventPayload<PrExportProgressEvent>(p)) out.append({e->progress, e->message, e->running});
  }
  return out;
}

class PrRetouchFlowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    project = home.filePath(QStringLiteral("pr_1"));
    sources = home.filePath(QStringLiteral("photos"));
    QDir().mkpath(sources);
    // The flows take the services by value, so a test that needs other services changes its copy
    // before it builds the flows object.
    services = engine.services(&sidecars);
    services.track = [this](const QString& e, const TrackOptions& o) { tracked.append({e, o}); };
    services.notify = [this](const PrNotice& n) { notices.append(n); };
    services.openFolder = [this](const QString& f) { opened.append(f); };
  }

  // `count` photos named p01.jpg ... in the source folder.
  QList<PrPhotoRef> photos(int count, const QString& dir = {}) {
    // Ids start at 1 while the list starts at 0: list[4] has id 5 and is p05.jpg. The bytes are no
    // image; they let a test see that an original was left untouched.
    QList<PrPhotoRef> out;
    const QString folder = dir.isEmpty() ? sources : dir;
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
      // Padded to two digits so that sorting by name gives page order beyond nine photos: i = 0
      // gives p01.jpg, i = 9 gives p10.jpg.
      const QString path = QDir(folder).filePath(QStringLiteral("p%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')));
      QFile f(path);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("source");
      out.append({qint64(i + 1), path});
    }
    return out;
  }

  // Quality 95 and size 2000 differ from the defaults of PrExportJob (98 and 0), so finding them
  // in an engine call proves that they were passed on.
  PrExportJob job(const QList<PrPhotoRef>& list, const QString& folder) {
    PrExportJob j;
    j.outputFolder = folder;
    j.photos = list;
    for (const PrPhotoRef& p : list) j.protectedPaths.append(p.path);
    j.quality = 95;
    j.maxSize = 2000;
    return j;
  }

  // QDir::Hidden is needed because a plain listing leaves out hidden files, and a hidden partial
  // file would then go unnoticed.
  QStringList partialFilesIn(const QString& folder) const {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      if (f.contains(QStringLiteral(".partial"))) out.append(f);
    }
    return out;
  }

  // Declared first and so destroyed last: the folder is removed only after the members that work
  // with files in it are gone.
  QTemporaryDir home;
  QString project;
  QString sources;
  FakeRetouchFlowEngine engine;
  XmpUtil sidecars;
  PrFlowServices services;
  QList<QPair<QString, TrackOptions>> tracked;
  QList<PrNotice> notices;
  QStringList opened;
};

TEST_F(PrRetouchFlowsTest, TenPhotosWithOneFailureReportProgressCountsAndUsage) {
  const QList<PrPhotoRef> list = photos(10);
  engine.failInputs.insert(list[4].path);
  // As the engine words a photo gone since it was imported.
  engine.failureText = QStringLiteral("无法读取图像 %1: No such file or directory (os error 2)");
  // Photo 2 carries whitening and a crop in its sidecar; the engine gets the
  // whitening at a fifth and the crop as options.
  const PrAdjustState edited =
      PrAdjustState().copyWith(PrAdjustEdit().skinWhiteningDegree(0.5).cropLeft(0.1).cropRotation90(1));
  // Saved under id 2, which is list[1], so its values are expected in engine.calls[1]: 0.5 in the
  // sidecar arrives as 0.5 / 5 = 0.1.
  ASSERT_TRUE(awaitFuture(sidecars.save(project, 2, edited)));

  FlowBusRecorder progress(events::kPrExportProgress);
  FlowBusRecorder memory(events::kPrExportMemoryPrepare);
  PrRetouchFlows flows(services, project);
  QSignalSpy busy(&flows, &PrRetouchFlows::busyChanged);
  const QString out = home.filePath(QStringLiteral("out"));
  EXPECT_TRUE(awaitResult(flows.startExport(job(list, out))));

  const QList<Progress> seen = progressOf(progress);
  // One event at the start, one before each of the ten photos and one at the end: 1 + 10 + 1 = 12.
  ASSERT_EQ(seen.size(), 12);
  EXPECT_EQ(seen.front().message, QStringLiteral("准备开始..."));
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    // Progress counts the photos already dealt with, the message names the current one: for i = 4
    // that is 0.4 with "(5/10)". The failed fifth photo still moves the count on, so the sixth
    // reports 0.5.
    EXPECT_DOUBLE_EQ(seen[i + 1].progress, i / 10.0);
    EXPECT_EQ(seen[i + 1].message, QStringLiteral("正在处理: (%1/10)").arg(i + 1));
    EXPECT_TRUE(seen[i + 1].running);
  }
  EXPECT_EQ(seen.back().message, QStringLiteral("处理完成"));
  EXPECT_FALSE(seen.back().running);
  EXPECT_EQ(memory.payloads.size(), 1);
  // The memory is prepared once for the whole run, not once per photo.
  EXPECT_EQ(engine.releaseCount, 1);
  EXPECT_EQ(engine.trimCount, 1);
  // One signal when the export becomes busy and one when it is over.
  EXPECT_EQ(busy.count(), 2);
  EXPECT_FALSE(flows.isExporting());

  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].level, PrNoticeLevel::warning);
  EXPECT_EQ(notices[0].title, QStringLiteral("完成"));
  // The failed photo is named with its reason in the user's words, and the
  // notice stays until it is read and closed.
  EXPECT_EQ(notices[0].content, QStringLiteral("已完成：成功 9 张，失败 1 张\n失败的照片：p05.jpg（无法读取图像：文件不存在）"));
  EXPECT_EQ(notices[0].slot, prExportResultSlot());
  EXPECT_TRUE(notices[0].stays);
  ASSERT_EQ(tracked.size(), 2);
  EXPECT_EQ(tracked[0].first, QStringLiteral("portrait_retouch_task_start"));
  EXPECT_EQ(tracked[1].first, QStringLiteral("portrait_retouch_task_finish"));
  // A failed photo does not make the run a failure: the result stays 1, and the loss shows only in
  // the counts, 10 in and 9 out.
  EXPECT_EQ(tracked[1].second.result, 1);
  EXPECT_EQ(tracked[1].second.eventProps->value(QStringLiteral("input_count")).toInt(), 10);
  EXPECT_EQ(tracked[1].second.eventProps->value(QStringLiteral("output_count")).toInt(), 9);
  EXPECT_EQ(opened, QStringList{out});

  // The failing photo reaches the engine too, so the index of a call equals the index of its
  // photo.
  ASSERT_EQ(engine.calls.size(), 10);
  EXPECT_FLOAT_EQ(engine.calls[1].params.skinWhiteningDegree, 0.1f);
  EXPECT_DOUBLE_EQ(engine.calls[1].options.cropLeft, 0.1);
  EXPECT_EQ(engine.calls[1].options.cropRotation90, 1);
  EXPECT_EQ(engine.calls[1].options.jpegQuality, 95u);
  EXPECT_EQ(engine.calls[1].options.maxDimension, 2000u);
  // Photo 1 has no sidecar saved, so it is rendered with the default state.
  EXPECT_FLOAT_EQ(engine.calls[0].params.skinWhiteningDegree, 0.0f);
  // Nine finished photos, the failed one absent, no cut-off file anywhere.
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const QString written = QDir(out).filePath(QFileInfo(list[i].path).fileName());
    EXPECT_EQ(QFile::exists(written), i != 4);
  }
  EXPECT_TRUE(partialFilesIn(out).isEmpty()) << partialFilesIn(out).join(' ').toStdString();
}

// A photo the engine wrote above its memory budget is a success, but the
// user reads which photo it was and what kept it over, beside any failures.
TEST_F(PrRetouchFlowsTest, PhotosWrittenAboveTheMemoryBudgetAreNamedWithWhatKeptThemOver) {
  const QList<PrPhotoRef> list = photos(3);
  const QString note = QStringLiteral("导出约需 2367 MiB，超出内存预算 1536 MiB：人脸小图定下内存下限");
  // The notes are keyed by input path and stay set, so the second run below meets the same note
  // for p02.jpg.
  engine.memoryNotes.insert(list[1].path, note);
  PrRetouchFlows flows(services, project);
  const QString out = home.filePath(QStringLiteral("out"));
  EXPECT_TRUE(awaitResult(flows.doExport(job(list, out))));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].level, PrNoticeLevel::warning);
  EXPECT_EQ(notices[0].title, QStringLiteral("完成"));
  EXPECT_EQ(notices[0].content, QStringLiteral("已完成：成功处理 3 张照片\n超出内存预算的照片：p02.jpg（") + note +
                                    QStringLiteral("）"));
  EXPECT_TRUE(notices[0].stays);
  EXPECT_TRUE(QFile::exists(QDir(out).filePath(QStringLiteral("p02.jpg"))));

  // Now p03.jpg fails while p02.jpg is over budget again: 3 - 1 = 2 successes, and the failures
  // are listed before the budget line.
  engine.failInputs.insert(list[2].path);
  EXPECT_TRUE(awaitResult(flows.doExport(job(list, out))));
  ASSERT_EQ(notices.size(), 2);
  EXPECT_EQ(notices[1].content, QStringLiteral("已完成：成功 2 张，失败 1 张\n失败的照片：p03.jpg（编码失败）\n"
                                               "超出内存预算的照片：p02.jpg（") +
                                    note + QStringLiteral("）"));
}

TEST_F(PrRetouchFlowsTest, CancelDuringThirdPhotoFinishesItAndStops) {
  const QList<PrPhotoRef> list = photos(10);
  // Calls are counted from 0, so 2 holds the third photo.
  engine.holdCall = 2;
  FlowBusRecorder progress(events::kPrExportProgress);
  PrRetouchFlows flows(services, project);
  bool cancelled = false;
  PrExportJob j = job(list, home.filePath(QStringLiteral("out")));
  // The lambda refers to a local variable; the run is awaited below, before that variable goes out
  // of scope.
  j.isCancelled = [&cancelled] { return cancelled; };
  QFuture<bool> run = flows.startExport(j);
  // Without this wait the cancel could arrive before the third photo had started, and the counts
  // below would differ from run to run.
  ASSERT_TRUE(testing_support::awaitCondition([&] { return engine.isHolding(); }, "third photo in flight"));
  // The progress dialog's cancel: the flag, and the busy state cleared at once.
  cancelled = true;
  flows.cancelTask();
  // The flag is already down although the engine still holds a photo: isExporting() alone does not
  // tell that the run has ended.
  EXPECT_FALSE(flows.isExporting());
  engine.release();
  // Being cancelled gives false, even though the photos written so far stay in the folder.
  EXPECT_FALSE(awaitResult(run));

  EXPECT_EQ(engine.calls.size(), 3);
  const QList<Progress> seen = progressOf(progress);
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_EQ(seen.back().message, QStringLiteral("已取消"));
  // The held photo counts as done: 3 of 10 gives 0.3, and the notice below speaks of 3 exported
  // and 10 - 3 = 7 left.
  EXPECT_DOUBLE_EQ(seen.back().progress, 0.3);
  EXPECT_FALSE(seen.back().running);
  EXPECT_TRUE(opened.isEmpty());
  // The dialog closed at the cancel: the outcome takes the export's slot.
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].level, PrNoticeLevel::info);
  EXPECT_EQ(notices[0].title, QStringLiteral("已取消"));
  EXPECT_EQ(notices[0].content, QStringLiteral("已导出 3 张照片（取消时正在处理的照片已处理完并保存），其余 7 张未导出"));
  EXPECT_EQ(notices[0].slot, prExportResultSlot());
  ASSERT_EQ(tracked.size(), 1);  // the start only
  // The photo in flight was finished whole; nothing after it, nothing cut off.
  QImageReader third(QDir(j.outputFolder).filePath(QStringLiteral("p03.jpg")));
  EXPECT_TRUE(third.canRead());
  EXPECT_FALSE(QFile::exists(QDir(j.outputFolder).filePath(QStringLiteral("p04.jpg"))));
  EXPECT_TRUE(partialFilesIn(j.outputFolder).isEmpty());
}

// Quitting stops the run through the running-exports registry: the photo
// in flight is finished and put in place, nothing hidden stays behind.
TEST_F(PrRetouchFlowsTest, QuitDuringAnExportOfTwelveLeavesOnlyWholeVisibleFiles) {
  const QList<PrPhotoRef> list = photos(12);
  // Counted from 0, this holds the fifth photo, so four are complete and the registry describes
  // the run as 4/12.
  engine.holdCall = 4;
  PrRetouchFlows flows(services, project);
  const PrExportJob j = job(list, home.filePath(QStringLiteral("out")));
  QFuture<bool> run = flows.startExport(j);
  ASSERT_TRUE(testing_support::awaitCondition([&] { return engine.isHolding(); }, "fifth photo in flight"));
  // The registry is shared by the whole process, so the run has to be finished before the test
  // ends or a later test would find it there.
  RunningExports& runs = RunningExports::instance();
  ASSERT_TRUE(runs.isRunning());
  EXPECT_EQ(runs.describe(), QStringLiteral("人像初修导出（已完成 4/12 张）"));
  // Set up before stopAll() so that the signal sent at the end of the run cannot be missed.
  QSignalSpy idle(&runs, &RunningExports::idle);
  runs.stopAll();
  EXPECT_TRUE(runs.isRunning()) << "the photo being written is not cut off";
  engine.release();
  // A stop through the registry ends the run like a cancel by the page: the future gives false.
  EXPECT_FALSE(awaitResult(run));
  EXPECT_EQ(idle.count(), 1);
  EXPECT_FALSE(runs.isRunning());

  EXPECT_EQ(engine.calls.size(), 5);
  // Hidden files are listed as well, so a leftover partial file would make the comparison below
  // fail.
  const QStringList written = QDir(j.outputFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  EXPECT_EQ(written, (QStringList{"p01.jpg", "p02.jpg", "p03.jpg", "p04.jpg", "p05.jpg"}));
  for (const QString& name : written) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(QImageReader(QDir(j.outputFolder).filePath(name)).canRead());
  }
}

TEST_F(PrRetouchFlowsTest, CancelledBeforeStartDoesNothingElse) {
  FlowBusRecorder progress(events::kPrExportProgress);
  PrRetouchFlows flows(services, project);
  PrExportJob j = job(photos(3), home.filePath(QStringLiteral("out")));
  // Cancelled from the first time it is asked, unlike the tests above, where a photo is already in
  // flight.
  j.isCancelled = [] { return true; };
  EXPECT_FALSE(awaitResult(flows.doExport(j)));
  EXPECT_EQ(progressOf(progress).size(), 1);
  EXPECT_TRUE(engine.calls.isEmpty());
  // The cancel is noticed before the memory is prepared, so the preview sessions are not released
  // for a run that does nothing.
  EXPECT_EQ(engine.releaseCount, 0);
  EXPECT_EQ(tracked.size(), 1);
  EXPECT_FALSE(flows.isExporting());
}

TEST_F(PrRetouchFlowsTest, FolderThatCannotBeMadeFailsTheRun) {
  // A plain file stands where the output path needs a folder, so "file/初修结果" cannot be created.
  QFile blocker(home.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  FlowBusRecorder progress(events::kPrExportProgress);
  PrRetouchFlows flows(services, project);
  EXPECT_FALSE(awaitResult(flows.startExport(job(photos(2), home.filePath(QStringLiteral("file/初修结果"))))));
  EXPECT_EQ(progressOf(progress).back().message, QStringLiteral("处理失败"));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].level, PrNoticeLevel::error);
  EXPECT_EQ(notices[0].title, QStringLiteral("错误"));
  // Only the prefix is compared, because the rest is the text of the underlying error.
  EXPECT_TRUE(notices[0].content.startsWith(QStringLiteral("失败: ")));
  EXPECT_EQ(notices[0].slot, prExportResultSlot());
  ASSERT_EQ(tracked.size(), 2);
  // A run that fails as a whole still sends its finish event, with result 0 and an error text; a
  // cancelled run sends only the start.
  EXPECT_EQ(tracked[1].second.result, 0);
  EXPECT_TRUE(tracked[1].second.errorMsg.has_value());
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_FALSE(flows.isExporting());
}

// Exporting into the photos' own folder (as the pick-project export does):
// an output that is a source photo is refused and the original stays
// intact; a RAW photo beside a JPEG of the same name gets a name of its own.
TEST_F(PrRetouchFlowsTest, ExportIntoTheSourceFolderNeverOverwritesAPhoto) {
  QList<PrPhotoRef> list = photos(2);
  const QString raw = QDir(sources).filePath(QStringLiteral("p01.CR2"));
  QFile rawFile(raw);
  ASSERT_TRUE(rawFile.open(QIODevice::WriteOnly));
  rawFile.write("raw");
  rawFile.close();
  // The output of p01.CR2 would be p01.jpg, which is a source photo, so it is written as "p01
  // (2).jpg" instead.
  list.append({3, raw});
  PrRetouchFlows flows(services, project);
  // Two of three photos are refused, yet the run reached its end and therefore gives true.
  EXPECT_TRUE(awaitResult(flows.doExport(job(list, sources))));
  // A refused photo is turned away before the render, so the engine sees only the RAW file.
  ASSERT_EQ(engine.calls.size(), 1);
  EXPECT_EQ(engine.calls[0].input, raw);
  EXPECT_TRUE(QFile::exists(QDir(sources).filePath(QStringLiteral("p01 (2).jpg"))));
  for (int i = 0; i < 2; ++i) {
    QFile f(list[i].path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("source")) << list[i].path.toStdString();
  }
  ASSERT_EQ(notices.size(), 1);
  // Both refused photos named with the reason.
  EXPECT_TRUE(notices[0].content.startsWith(
      QStringLiteral("已完成：成功 1 张，失败 2 张\n失败的照片：p01.jpg（输出文件与原图相同，未覆盖")))
      << notices[0].content.toStdString();
  EXPECT_TRUE(notices[0].content.contains(QStringLiteral("、p02.jpg（"))) << notices[0].content.toStdString();
}

TEST_F(PrRetouchFlowsTest, PickProjectExportWithoutHandOverKeepsFilesAndSaysSo) {
  PrRetouchFlows flows(services, project);
  const QString folder = home.filePath(QStringLiteral("0612"));
  EXPECT_TRUE(awaitFuture(flows.startExportToPickProject(job(photos(2), folder), QStringLiteral("0612"))));
  EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("p01.jpg"))));
  // On this path the output folder is not opened, unlike after startExport().
  EXPECT_TRUE(opened.isEmpty());
  // The export's own result comes first, then the failure to create the project; the written files
  // are kept.
  ASSERT_EQ(notices.size(), 2);
  EXPECT_EQ(notices[1].level, PrNoticeLevel::error);
  EXPECT_EQ(notices[1].title, QStringLiteral("创建选片项目失败"));
  EXPECT_FALSE(notices[1].content.isEmpty());
}

// Stands in for the pick-project side: it records each call and answers with futures that are
// already complete.
class FakeHandOver : public PrPickProjectHandOver {
 public:
  QList<QPair<QString, QString>> created;
  QList<qint64> openedIds;
  bool fail = false;
  QFuture<qint64> createFromFolder(const QString& name, const QString& folder) override {
    // Recorded before the failure is raised, so a failed creation still counts as one attempt in
    // the table below.
    created.append({name, folder});
    if (fail) return QtFuture::makeExceptionalFuture<qint64>(StateError(QStringLiteral("无选片预设")));
    // An arbitrary id; finding 41 again in the later calls shows that the flow hands on the id it
    // was given.
    return QtFuture::makeReadyFuture(qint64(41));
  }
  bool openPickPage(qint64 id) override {
    openedIds.append(id);
    return true;
  }
  QList<QPair<qint64, QStringList>> thumbed;
  QFuture<void> makePickThumbs(qint64 id, QStringList photos) override {
    thumbed.append({id, photos});
    return QtFuture::makeReadyFuture();
  }
};

TEST_F(PrRetouchFlowsTest, PickProjectExportHandsTheFolderOverAndOpensTheProject) {
  struct Case {
    bool createFails;
    bool cancelled;
    int created;
    int openedPages;
    QString errorText;
  };
  // In order: all goes well; the creation fails, so no page is opened and the error is shown; the
  // export is cancelled, so no project is attempted at all.
  const Case cases[] = {{false, false, 1, 1, {}},
                        {true, false, 1, 0, QStringLiteral("无选片预设")},
                        {false, true, 0, 0, {}}};
  for (const Case& c : cases) {
    // Tells the cases apart in a failure message: 0 is the plain run, 10 the failed creation, 1
    // the cancelled export.
    SCOPED_TRACE(c.createFails * 10 + c.cancelled);
    // The fixture's list lives through all cases, so a notice from an earlier one would otherwise
    // be taken for this one's.
    notices.clear();
    FakeHandOver pick;
    pick.fail = c.createFails;
    // A copy per case, since `pick` exists for one turn of the loop only; `flows` is declared
    // after it and so destroyed before it.
    PrFlowServices s = services;
    s.pickProjects = &pick;
    PrRetouchFlows flows(s, project);
    // The folder is shared by the cases. The written name is checked only in the first, when no
    // earlier p01.jpg can be there.
    const QString folder = home.filePath(QStringLiteral("pick"));
    PrExportJob j = job(photos(1), folder);
    j.isCancelled = [&c] { return c.cancelled; };
    // The future carries no result and completes normally in all three cases; what happened shows
    // only in the hand-over's records and the notices.
    EXPECT_TRUE(awaitFuture(flows.startExportToPickProject(j, QStringLiteral("客户A"))));
    EXPECT_EQ(pick.created.size(), c.created);
    // Guards the index: in the cancelled case the list is empty.
    if (c.created) {
      EXPECT_EQ(pick.created[0], qMakePair(QStringLiteral("客户A"), folder));
    }
    EXPECT_EQ(pick.openedIds.size(), c.openedPages);
    // The project made is given its thumbnails of the files written.
    EXPECT_EQ(pick.thumbed.size(), c.openedPages);
    if (c.openedPages) {
      EXPECT_EQ(pick.openedIds[0], 41);
      ASSERT_EQ(pick.thumbed.size(), 1);
      EXPECT_EQ(pick.thumbed[0], qMakePair(qint64(41), QStringList{QDir(folder).filePath(QStringLiteral("p01.jpg"))}));
    }
    if (!c.errorText.isEmpty()) {
      ASSERT_FALSE(notices.isEmpty());
      EXPECT_EQ(notices.back().title, QStringLiteral("创建选片项目失败"));
      EXPECT_EQ(notices.back().content, c.errorText);
    }
  }
}

}  // namespace
}  // namespace zv
