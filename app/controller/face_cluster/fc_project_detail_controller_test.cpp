/*
 * Exercises the project detail controller through its public calls against a fixture database, a
 * scripted face engine and recorded service hooks. A test prepares the engine's answers, starts a
 * run, feeds or ends the engine's progress stream where needed, waits for the returned future and
 * then checks table rows, files, bus events and notices. The database, the engine and the hooks
 * are shared between fixture and controller, so a test can change an answer between two runs. Most
 * runs build on a stored clustering made by runBatch, and the reference naming tests add faces
 * with distinct directions so that matches can be told apart.
 */
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QException>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPromise>
#include <gtest/gtest.h>

#include <memory>

#include "controller/face_cluster/fc_engine_port.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "service/native/engine_errors.h"
#include "data/face_cluster/target_person_repository.h"
#include "database/fc_db_fixture.h"
#include "service/preview_cache/face_avatar_batch.h"
#include "utils/data_errors.h"
#include "jpeg_bytes.h"

namespace zv::fc {
namespace {

using zv::testing_support::awaitFuture;

QByteArray jpegOf(int w, int h) { return testing_support::flatJpegBytes(QSize(w, h)); }

// An engine whose face batch the test drives through `batch`.
class FakeEngine : public FcFaceEngine {
 public:
  // Null until the controller has reached the engine, which is what the tests wait for. Each run
  // replaces it, so a test that starts a further hand-driven run resets it first; otherwise the
  // wait would end at once on the previous, finished promise.
  std::shared_ptr<QPromise<bridge::ClusterProgress>> batch;
  // Read when lastClusterResult is called, not when the run starts, and ignored while resultOf is
  // set.
  bridge::ClusterResult result;
  int cancels = 0;
  QStringList lastPaths;
  FcClusterOptions lastOptions;

  // Hands out a started but open stream: the run stays in progress until the test finishes the
  // promise. With resultOf set, the stream ends here without a single progress record, so nobody
  // has to drive it.
  QFuture<bridge::ClusterProgress> clusterWithProgress(QStringList paths, bool, double, FcClusterOptions o) override {
    lastPaths = paths;
    lastOptions = o;
    batch = std::make_shared<QPromise<bridge::ClusterProgress>>();
    batch->start();
    if (resultOf) batch->finish();  // a reference photo's run ends at once
    return batch->future();
  }
  // The result of a run over the given photos, in place of `result`.
  std::function<bridge::ClusterResult(const QStringList&)> resultOf;
  // Keyed by the full photo path. A path without an entry reads as a photo with no text.
  QHash<QString, QStringList> ocrLines;
  // Shares the stream of the plain run. The false and 0.55 fill parameters that
  // clusterWithProgress leaves unnamed and unused, and lastOptions is set back to defaults.
  QFuture<bridge::ClusterProgress> clusterWithTargetPersonsProgress(bool, QStringList paths, std::optional<float>,
                                                                    std::vector<std::vector<float>>, float) override {
    return clusterWithProgress(paths, false, 0.55, {});
  }
  // In resultOf mode the answer is worked out from the paths of the latest run, so runs have to
  // follow one another: a second run started before this call would change lastPaths and with it
  // the answer.
  QFuture<bridge::ClusterResult> lastClusterResult() override {
    return QtFuture::makeReadyFuture(resultOf ? resultOf(lastPaths) : result);
  }
  // Counts the request but leaves the batch open. A cancelled run therefore still gets its
  // remaining records and a normal end of stream from the test.
  QFuture<quint64> cancelAllFaceTasks() override {
    ++cancels;
    return QtFuture::makeReadyFuture(quint64(0));
  }
  // The stream is complete before it is returned, so a caller may block on it without stalling the
  // event loop. The recorded order is mode, sensitivity, paths, which the scene test reads back by
  // index.
  QFuture<bridge::ClusterProgress> sceneSplitWithProgress(QString, std::optional<QString>, int mode, double sensitivity,
                                                          QStringList paths) override {
    sceneCalls << QVariantList{mode, sensitivity, paths};
    QPromise<bridge::ClusterProgress> promise;
    promise.start();
    promise.addResult(bridge::ClusterProgress{"fc_scene", 1, 1, 1.0, "场景拆分完成"});
    promise.finish();
    return promise.future();
  }
  QFuture<QList<int>> takeSceneSplitLabels() override { return QtFuture::makeReadyFuture(sceneLabels); }
  QList<QVariantList> sceneCalls;
  // One label per photo in the order of the paths passed in; -1 puts the photo in "其他".
  QList<int> sceneLabels;
  QFuture<QStringList> ocrDetect(QString path, bool) override {
    return QtFuture::makeReadyFuture(ocrLines.value(path));
  }
  // Answers one empty entry per text, keeping the lengths equal. A name found in these tests thus
  // comes from the recognised lines themselves, such as "姓名：王小明", and not from this call.
  QFuture<QList<std::optional<QString>>> chineseNerExtractPersonNames(QStringList t) override {
    return QtFuture::makeReadyFuture(QList<std::optional<QString>>(t.size()));
  }
  QFuture<QByteArray> extractFaceAvatar(QString, float, float, float, float, std::array<std::optional<float>, 10>,
                                        quint32 size) override {
    return QtFuture::makeReadyFuture(jpegOf(int(size), int(size)));
  }
  QFuture<QByteArray> resizeImage(QString, quint32 size, quint8) override {
    return QtFuture::makeReadyFuture(jpegOf(int(size), int(size) / 2));
  }
  // The same size for any path, although the photos on disk are 8 by 8 or 16 by 16.
  QFuture<bridge::ImageDimensions> imageDimensions(QString) override {
    return QtFuture::makeReadyFuture(bridge::ImageDimensions{40, 30});
  }
};

// Keeps faces and embeddings parallel, entry i of one belonging to entry i of the other. All faces
// share one box and the vector (1, 0), so a test that has to tell persons apart must replace the
// embeddings. Zero faces gives an entry with the path alone.
bridge::ImageFaceResult photo(const QString& path, int faces) {
  bridge::ImageFaceResult r;
  r.path = path.toStdString();
  for (int i = 0; i < faces; ++i) {
    bridge::FaceDetection d;
    d.box = {1, 1, 10, 10};
    d.score = 0.9f;
    r.faces.push_back(d);
    r.embeddings.push_back({1.0f, 0.0f});
  }
  return r;
}

// The indices count faces across all photos of a result in order, not within one photo. The list
// must not be empty, because its first element becomes the representative face and front() on an
// empty vector is undefined.
bridge::FaceCluster group(std::vector<std::uint64_t> faces, bool isolated = false, bool noise = false) {
  bridge::FaceCluster c;
  c.faceIndices = faces;
  c.representativeFaceIndex = faces.front();
  c.faceCount = faces.size();
  c.isIsolated = isolated;
  c.isUnassigned = noise;
  return c;
}

class DetailController : public testing::FcDbFixture {
 protected:
  // The order matters: photo files, their rows, the service hooks, the controller, its first load,
  // and the bus listeners last, so that the recorded events start after that load.
  void SetUp() override {
    FcDbFixture::SetUp();
    QDir().mkpath(tempPath("photos"));
    // All three files get JPEG bytes, including the one named b.png. The folder export is expected
    // to write that one as b.jpg.
    for (const char* name : {"a.jpg", "b.png", "c.jpg"}) {
      QFile f(tempPath(QString("photos/") + name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(jpegOf(8, 8));
      paths << f.fileName();
    }
    projectId = addProject("p", tempPath("project"));
    for (const QString& p : paths) addImage(projectId, p);
    FcDetailServices services;
    services.database = &db();
    services.engine = &engine;
    // Looks the flag up at each call, so a test can switch readiness on and off after the
    // controller has been built.
    services.enginesInitialized = [this] { return ready; };
    // Logs "+pack" before deciding on failure, so a refused request shows up in the list as well.
    // Together with the "-pack" entries this lets a test check that a pack is taken and returned
    // exactly once and in that order.
    services.ensurePack = [this](const QString& pack) {
      packs << "+" + pack;
      if (packFailure) return QtFuture::makeExceptionalFuture(packFailure);
      return QtFuture::makeReadyFuture();
    };
    services.releasePack = [this](const QString& pack) {
      packs << "-" + pack;
      return QtFuture::makeReadyFuture();
    };
    services.resolveModelFile = [this](const QString& relative) { return QtFuture::makeReadyFuture(tempPath(relative)); };
    // Zero delays keep the runs from waiting for dialogs or for a postponed first load.
    services.dialogSettleMs = 0;
    services.initialLoadDelayMs = 0;
    services.track = [this](const QString& event, const QVariantMap& fields) { tracked << qMakePair(event, fields); };
    // Answers one entry per item in the same order, as the caller matches them by position. An
    // index listed in uncuttable gets empty bytes, which stands for a face that could not be cut;
    // with {2} and three items, the first two are JPEGs and the third is empty.
    services.extractFaceAvatarsBatch = [this](const QList<FaceAvatarBatchItem>& items, bool,
                                              std::function<void(int, int)> onProgress) {
      avatarItems = items;
      if (onProgress) onProgress(int(items.size()), int(items.size()));
      QList<QByteArray> out;
      for (int i = 0; i < items.size(); ++i) out << (uncuttable.contains(i) ? QByteArray() : jpegOf(256, 256));
      return QtFuture::makeReadyFuture(out);
    };
    controller = std::make_unique<FcProjectDetailController>(Project{projectId, "p"}, services);
    // Loads directly instead of going through onInit, so the test can wait for the data. Rows that
    // a test later writes behind the controller's back have to be brought in with initData or
    // refreshProject.
    ASSERT_TRUE(awaitFuture(controller->initData()));
    // The cast throws if an event carries another payload type, so a wrong type is not silently
    // skipped.
    clusterEvents = bus().on(events::kFcClusterProgress, [this](const std::any& p) {
      clusterProgress << std::any_cast<FcClusterProgressEvent>(p);
    });
    exportEvents = bus().on(events::kFcExportProgress, [this](const std::any& p) {
      exportProgress << std::any_cast<FcExportProgressEvent>(p);
    });
  }
  void TearDown() override {
    // The listeners go first because they append to members of this fixture. The controller
    // follows before the database fixture is torn down, since its services hold a plain pointer to
    // that database.
    bus().off(events::kFcClusterProgress, clusterEvents);
    bus().off(events::kFcExportProgress, exportEvents);
    controller.reset();
    FcDbFixture::TearDown();
  }

  // Runs a clustering whose batch reports `items` records and ends.
  void runBatch(const bridge::ClusterResult& result, bool cancelAfterFirst) {
    // Set before the run starts, so that it is in place whenever the controller asks for the
    // result.
    engine.result = result;
    QFuture<void> run = controller->startClustering(false, 0.4);
    // The controller reaches the engine at some later point of its run, so the test lets the event
    // loop turn until the promise exists. Adding a record before that would dereference a null
    // pointer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.batch != nullptr; }, 5000));
    engine.batch->addResult(bridge::ClusterProgress{"detect", 1, 2, 0.5, "检测中"});
    // Cancels between two records. The stream still delivers the second one and ends normally with
    // a successful result waiting, so nothing but the cancel request can keep that result from
    // being stored.
    if (cancelAfterFirst) controller->cancelClustering();
    engine.batch->addResult(bridge::ClusterProgress{"detect", 2, 2, 1.0, "聚类中"});
    engine.batch->finish();
    ASSERT_TRUE(awaitFuture(run));
  }

  FakeEngine engine;
  // While set, each request for a pack fails with this exception; null lets requests succeed.
  std::exception_ptr packFailure;
  bool ready = true;
  QStringList packs;
  QStringList paths;
  qint64 projectId = 0;
  std::unique_ptr<FcProjectDetailController> controller;
  QList<QPair<QString, QVariantMap>> tracked;
  QList<FaceAvatarBatchItem> avatarItems;
  // Positions within the avatar batch, not person or face ids.
  QSet<int> uncuttable;
  QList<FcClusterProgressEvent> clusterProgress;
  QList<FcExportProgressEvent> exportProgress;
  EventBus::Handle clusterEvents = 0, exportEvents = 0;
};

// Five faces: 0 to 2 lie in the first photo, 3 in the second and 4 in the third. Faces 0, 3 and 4
// form a person seen in all three photos, face 1 a suspected one, and face 2 belongs to nobody.
// totalClusters is 2 because the unassigned group is not counted.
bridge::ClusterResult threeGroups(const QStringList& paths) {
  bridge::ClusterResult r;
  r.success = true;
  r.totalFaces = 5;
  r.totalClusters = 2;
  r.imageResults = {photo(paths[0], 3), photo(paths[1], 1), photo(paths[2], 1)};
  r.clusters = {group({0, 3, 4}), group({1}, true), group({2}, false, true)};
  return r;
}

TEST_F(DetailController, RunStoresPersonsAndEndsWithOneFinalEvent) {
  QList<FcNotice> notices;
  QObject::connect(controller.get(), &FcProjectDetailController::notice, [&](const FcNotice& n) { notices << n; });
  runBatch(threeGroups(paths), false);
  // The counts as the clustered view shows them: one person, one suspected.
  ASSERT_EQ(notices.size(), 1);
  // The five faces include the unassigned one, which appears in neither of the two group counts.
  EXPECT_EQ(notices[0].content, "分片完成：5 个人脸，1 个人物，1 个疑似分类");
  // Three groups but two names: the suspected person gets a row and a running name like the
  // confirmed one, while the unassigned group gets no person at all.
  EXPECT_EQ(value("SELECT group_concat(name, ',') FROM (SELECT name FROM fc_clusters ORDER BY name)").toString(),
            "人物1,人物2");
  EXPECT_TRUE(controller->project().isClustered);
  // Two persons are stored, yet the count is 1 because the suspected one is left out.
  EXPECT_EQ(controller->project().personCount, 1);
  EXPECT_FALSE(engine.lastOptions.saliencyThreshold.has_value());  // passer-by filter off
  ASSERT_FALSE(clusterProgress.isEmpty());
  EXPECT_FALSE(clusterProgress.last().isRunning);
  EXPECT_EQ(clusterProgress.last().message, "完成！");
  // Checking the last event alone would miss a run that reports its end twice, so the final events
  // are counted.
  EXPECT_EQ(std::count_if(clusterProgress.begin(), clusterProgress.end(), [](const auto& e) { return !e.isRunning; }), 1);
  // One usage event for the start and one for the finish.
  ASSERT_EQ(tracked.size(), 2);
  EXPECT_EQ(tracked.last().first, "face_cluster_task_finish");
}

TEST_F(DetailController, CancelledRunStoresNothing) {
  runBatch(threeGroups(paths), true);
  // The engine's result was complete and marked successful, so empty tables show that the
  // controller drops it after a cancel instead of storing it in part.
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_faces").toInt(), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_clusters").toInt(), 0);
  EXPECT_FALSE(controller->isClustering());
  EXPECT_GE(engine.cancels, 1);
  ASSERT_FALSE(clusterProgress.isEmpty());
  EXPECT_EQ(clusterProgress.last().message, "已取消");
  EXPECT_FALSE(clusterProgress.last().isRunning);
}

TEST_F(DetailController, ExportWritesPersonFoldersCoversAndReadableJpegs) {
  runBatch(threeGroups(paths), false);
  // Two persons whose names clean to one folder name, and a dotted name.
  exec("UPDATE fc_clusters SET is_isolated = 0");
  // One space here and two in the next statement: both names become the folder Anna_Li, so the
  // second person has to move to Anna_Li_2. Both persons take part because the suspected mark was
  // cleared just before; a suspected person is left out of an export.
  exec("UPDATE fc_clusters SET name = 'Anna Li' WHERE name = '人物2'");
  exec("UPDATE fc_clusters SET name = 'Anna  Li' WHERE name = '人物1'");
  FcExportOptions o;
  o.outputDir = tempPath("out/p_人脸分片");
  o.maxSize = 1000;
  ASSERT_TRUE(awaitFuture(controller->exportClusters(o)));
  ASSERT_FALSE(exportProgress.isEmpty());
  EXPECT_EQ(exportProgress.last().message, "导出完成");

  QStringList files;
  QDirIterator it(o.outputDir, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(o.outputDir).relativeFilePath(it.next());
  files.sort();
  // The list is exact, so a leftover temporary file would fail it too. Photo a.jpg appears in both
  // folders since faces 0 and 1 both lie in it, and b.png has become b.jpg.
  EXPECT_EQ(files, (QStringList{"Anna_Li/a.jpg", "Anna_Li/b.jpg", "Anna_Li/c.jpg", "Anna_Li/cluster_cover.jpg",
                                "Anna_Li_2/a.jpg", "Anna_Li_2/cluster_cover.jpg"}));
  // ImageMagick's identify reports the format found in the content, so a file that merely carries
  // a .jpg name would not pass. The command has to be installed and on the search path; if it
  // cannot start, waitForFinished returns false and the test fails.
  for (const QString& f : files) {
    QProcess identify;
    identify.start("identify", {"-format", "%m", QDir(o.outputDir).filePath(f)});
    ASSERT_TRUE(identify.waitForFinished(20000));
    EXPECT_EQ(identify.exitCode(), 0) << f.toStdString();
    EXPECT_EQ(identify.readAllStandardOutput(), "JPEG") << f.toStdString();
  }
}

// Every entry below `root`, hidden ones included: a half-written or
// temporary file would be one.
QStringList entriesBelow(const QString& root) {
  // Folders are listed as well as files. After the sort a folder stands directly before its
  // contents' paths, since its path is a prefix of theirs; callers take the first entry as the
  // person's folder. A root that does not exist gives an empty list.
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
  out.sort();
  return out;
}

TEST_F(DetailController, ACancelEndsTheExportAfterTheFileBeingWrittenAndLeavesOnlyWholeFiles) {
  runBatch(threeGroups(paths), false);
  exec("UPDATE fc_clusters SET is_isolated = 0");
  FcExportOptions o;
  o.outputDir = tempPath("cancelled");
  // Without covers a person's folder holds photos alone, which makes the expected remainder
  // exactly one folder and one file.
  o.exportAvatars = false;
  const EventBus::Handle cancelOnFirstPhoto = bus().on(events::kFcExportProgress, [this](const std::any& p) {
    if (std::any_cast<FcExportProgressEvent>(p).message.startsWith("正在导出")) controller->cancelExport();
  });
  QList<FcNotice> notices;
  QObject::connect(controller.get(), &FcProjectDetailController::notice, [&](const FcNotice& n) { notices << n; });
  const bool ended = awaitFuture(controller->exportClusters(o));
  // Removed before the first assertion can leave the test, and before the second export below,
  // which this listener would otherwise cancel as well.
  bus().off(events::kFcExportProgress, cancelOnFirstPhoto);
  ASSERT_TRUE(ended);
  QStringList finals;
  for (const FcExportProgressEvent& e : exportProgress)
    if (!e.isRunning) finals << e.message;
  // Exactly one final event, and it reports the cancel. A cancel the user asked for raises no
  // notice either.
  EXPECT_EQ(finals, QStringList{"已取消"});
  EXPECT_TRUE(notices.isEmpty());
  // The first person's first photo, whole, and nothing else of its photos.
  const QStringList left = entriesBelow(o.outputDir);
  ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();
  const QString written = left[1];
  ASSERT_TRUE(written.startsWith(left[0] + "/")) << written.toStdString();
  const QString source = tempPath("photos/" + QFileInfo(written).fileName());
  ASSERT_TRUE(paths.contains(source)) << written.toStdString();
  // The exported photo keeps its source's file name, which leads back to the original; a file cut
  // off midway would be shorter.
  EXPECT_EQ(QFileInfo(QDir(o.outputDir).filePath(written)).size(), QFileInfo(source).size());

  // The next export is not cancelled by the last one's request.
  exportProgress.clear();
  // Reuses the same options and the same folder, where the first photo already lies.
  ASSERT_TRUE(awaitFuture(controller->exportClusters(o)));
  EXPECT_EQ(exportProgress.last().message, "导出完成");
}

// A folder that cannot be written midway: the export stops with a text
// naming the file, and the photos written before it stay.
TEST_F(DetailController, AFolderThatCannotBeWrittenMidwayStopsTheExportNamingTheFile) {
  // The layout under test is person folder, then scene folder, then photo. Each photo gets a
  // different scene state, so each needs a folder of its own and no later photo can slip into the
  // one already made.
  runBatch(threeGroups(paths), false);
  exec("UPDATE fc_clusters SET is_isolated = 0");
  exec("UPDATE fc_projects SET is_scene_split = 1 WHERE id = ?", {projectId});
  auto imageOf = [&](int k) { return value("SELECT id FROM fc_images WHERE path = ?", {paths[k]}); };
  for (int k : {1, 2}) {
    exec("INSERT INTO fc_scene_clusters (id, project_id, name, created_at, updated_at) VALUES (?, ?, ?, 0, 0)",
         {k, projectId, QString("场景%1").arg(k)});
  }
  // a.jpg in scene 1, c.jpg in scene 2, b.png in none.
  exec("INSERT INTO fc_image_scenes (image_id, scene_cluster_id) VALUES (?, 1)", {imageOf(0)});
  exec("INSERT INTO fc_image_scenes (image_id, scene_cluster_id) VALUES (?, 2)", {imageOf(2)});
  // The scene flag and rows were written straight to the database, so the controller has to load
  // them again before the export.
  ASSERT_TRUE(awaitFuture(controller->initData()));
  FcExportOptions o;
  o.outputDir = tempPath("blocked");
  o.exportAvatars = false;
  o.sceneSubfolders = true;
  // After the first photo: every scene folder not made yet is taken by a
  // file, so the next photo, whichever it is, cannot be written.
  QStringList blocked;
  QString person;
  // Acts once, on the first export message, with the person name doubling as the "already done"
  // mark. It needs the first exported person to have further photos: the person with faces 0, 3
  // and 4 has three, so two remain to run into the blocked folders.
  const EventBus::Handle blockScenes = bus().on(events::kFcExportProgress, [&](const std::any& p) {
    const auto e = std::any_cast<FcExportProgressEvent>(p);
    if (!e.message.startsWith("正在导出") || !person.isEmpty()) return;
    person = entriesBelow(o.outputDir).first();
    for (const QString& scene : {QString("场景1"), QString("场景2"), QString("未分场景")}) {
      const QString folder = QDir(o.outputDir).filePath(person + "/" + scene);
      // The scene folder of the photo just written exists and stays usable. That leaves two of the
      // three names to block, the number checked after the run.
      if (QFileInfo::exists(folder)) continue;
      QFile file(folder);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      blocked << folder;
    }
  });
  QList<FcNotice> notices;
  QObject::connect(controller.get(), &FcProjectDetailController::notice, [&](const FcNotice& n) { notices << n; });
  const bool ended = awaitFuture(controller->exportClusters(o));
  // The listener refers to local variables, so it has to be gone before an assertion can return
  // from the test.
  bus().off(events::kFcExportProgress, blockScenes);
  ASSERT_TRUE(ended);
  ASSERT_EQ(blocked.size(), 2);
  ASSERT_FALSE(exportProgress.last().isRunning);
  const QString message = exportProgress.last().message;
  const QString prefix = "导出失败: 无法写入文件: ", suffix = "（文件夹无法创建）";
  ASSERT_TRUE(message.startsWith(prefix) && message.endsWith(suffix)) << message.toStdString();
  // Cuts the path out from between the fixed texts. The prefix has 14 characters and the suffix 9,
  // so a message of 73 characters leaves 50 for the path, starting at index 14.
  const QString file = message.mid(prefix.size(), message.size() - prefix.size() - suffix.size());
  // The message shows the path with the platform's separators, while the blocked folders are kept
  // with forward slashes, so it is converted before the comparison. The parent of the named photo
  // must be one of the blocked scene folders.
  EXPECT_TRUE(blocked.contains(QFileInfo(QDir::fromNativeSeparators(file)).path())) << file.toStdString();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].severity, FcNotice::Severity::Error);
  EXPECT_TRUE(notices[0].content.contains(file)) << notices[0].content.toStdString();
  // What was written before stays: the first photo, whole, in its folder.
  QStringList photos;
  // Skips the files the test itself put in the way, leaving just what the export wrote.
  for (const QString& e : entriesBelow(o.outputDir))
    if (QFileInfo(QDir(o.outputDir).filePath(e)).isFile() && !blocked.contains(QDir(o.outputDir).filePath(e))) photos << e;
  ASSERT_EQ(photos.size(), 1) << photos.join(' ').toStdString();
  EXPECT_EQ(QFileInfo(QDir(o.outputDir).filePath(photos[0])).size(),
            QFileInfo(tempPath("photos/" + QFileInfo(photos[0]).fileName())).size());
}

TEST_F(DetailController, ExportWithOnlySuspectedPersonsWarnsAndWritesNothing) {
  runBatch(threeGroups(paths), false);
  exec("UPDATE fc_clusters SET is_isolated = 1");
  FcExportOptions o;
  o.outputDir = tempPath("out2");
  QList<FcNotice> notices;
  QObject::connect(controller.get(), &FcProjectDetailController::notice, [&](const FcNotice& n) { notices << n; });
  ASSERT_TRUE(awaitFuture(controller->exportClusters(o)));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].content, "疑似分类中的人物不会参与导出");
  // The refusal comes before any folder is created, so the chosen output path does not exist
  // afterwards.
  EXPECT_FALSE(QFileInfo::exists(o.outputDir));
}

// An import that ends without a result keeps the earlier target persons and
// their photos; only a stored result replaces them.
TEST_F(DetailController, TargetImportReplacesEarlierPersonsOnlyWhenItsResultIsStored) {
  // Three ways to end without a usable result: the user cancels, the stream ends normally but the
  // result is marked unsuccessful, or the stream itself throws.
  enum class End { cancelled, engineFailed, streamFailed };
  struct Case {
    const char* name;
    End end;
  };
  const Case cases[] = {{"cancelled", End::cancelled},
                        {"engine failure", End::engineFailed},
                        {"stream failure", End::streamFailed}};
  // Two earlier persons from one group photo.
  bridge::ClusterResult earlier;
  earlier.imageResults = {photo(paths[0], 2)};
  earlier.clusters = {group({0}), group({1})};
  TargetPersonRepository targets(db());
  // Written through the repository, without the engine, so the starting state does not depend on
  // the import being tested.
  ASSERT_TRUE(awaitFuture(targets.replaceTargetPersons({{paths[0], 40, 30, 1}}, earlier.clusters,
                                                        earlier.imageResults, projectId)));
  // Packs the number of persons, the number of faces and the photo paths into one text, so a
  // single comparison notices a change in any of the three tables. Two persons from one photo read
  // "2/2/" followed by its path.
  auto stored = [&] {
    return value("SELECT COUNT(*) || '/' || (SELECT COUNT(*) FROM fc_target_person_faces) || '/' || "
                 "(SELECT group_concat(path) FROM fc_target_person_images) FROM fc_target_persons")
        .toString();
  };
  // Brings the two persons stored behind the controller's back into its own count, which is
  // checked after each failed import.
  ASSERT_TRUE(awaitFuture(controller->refreshProject()));
  const QString before = stored();
  ASSERT_EQ(before, "2/2/" + paths[0]);

  QList<FcTargetPersonImportProgressEvent> events;
  const EventBus::Handle h = bus().on(events::kFcTargetPersonImportProgress, [&](const std::any& p) {
    events << std::any_cast<FcTargetPersonImportProgressEvent>(p);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    // Drops the promise of the previous case; without this the wait below would succeed at once
    // and records would go into a finished stream.
    engine.batch.reset();
    // A complete, successful result is ready in the cancelled and stream failure cases too, so
    // keeping the earlier persons cannot be put down to an empty answer.
    engine.result = threeGroups(paths);
    if (c.end == End::engineFailed) {
      engine.result.success = false;
      engine.result.message = "模型推理失败";
    }
    QFuture<void> run = controller->importTargetPersons({paths[1], paths[2]}, true, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.batch != nullptr; }, 5000));
    engine.batch->addResult(bridge::ClusterProgress{"detect", 1, 2, 0.5, "检测中"});
    if (c.end == End::cancelled) controller->cancelImportTargetPerson();
    if (c.end == End::streamFailed) {
      engine.batch->setException(std::make_exception_ptr(std::runtime_error("engine stopped")));
    }
    engine.batch->finish();
    ASSERT_TRUE(awaitFuture(run));
    // Neither the rows nor the count may change, and the import must still close its progress and
    // clear its running flag so that a further import can begin.
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(controller->targetPersonCount(), 2);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_FALSE(events.last().isRunning);
    EXPECT_FALSE(controller->isImportingTargetPersons());
  }
  bus().off(events::kFcTargetPersonImportProgress, h);

  // A finished import swaps in its persons and photos.
  engine.batch.reset();
  // Starts from a blank result because the last case left its own in place. One photo with one
  // face in one group gives "1/1/" and the new path, with nothing of the earlier two persons left.
  engine.result = bridge::ClusterResult{};
  engine.result.success = true;
  engine.result.totalFaces = 1;
  engine.result.totalClusters = 1;
  engine.result.imageResults = {photo(paths[1], 1)};
  engine.result.clusters = {group({0})};
  QFuture<void> run = controller->importTargetPersons({paths[1]}, true, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.batch != nullptr; }, 5000));
  engine.batch->finish();
  ASSERT_TRUE(awaitFuture(run));
  EXPECT_EQ(stored(), "1/1/" + paths[1]);
  EXPECT_EQ(controller->targetPersonCount(), 1);
}

TEST_F(DetailController, NamingBeforeTheModelsAreReadyKeepsEarlierCoversAndOcrRunGivesThePackBack) {
  runBatch(threeGroups(paths), false);
  exec("UPDATE fc_clusters SET named_cover_image_path = '/c.jpg'");
  exec("UPDATE fc_projects SET is_file_name_auto_named = 1");
  ready = false;
  QList<FcNotice> notices;
  QObject::connect(controller.get(), &FcProjectDetailController::notice, [&](const FcNotice& n) { notices << n; });
  ASSERT_TRUE(awaitFuture(controller->startOcrAutoNaming(false)));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].content, "模型尚未初始化，请稍后再试");
  // Both persons keep their covers, the flag stays set and no pack was requested: readiness is
  // checked before anything is cleared or taken.
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_clusters WHERE named_cover_image_path IS NOT NULL").toInt(), 2);
  EXPECT_EQ(value("SELECT is_file_name_auto_named FROM fc_projects").toInt(), 1);
  EXPECT_TRUE(packs.isEmpty());

  // Ready: the covers go, the scan finds no text, and the pack is taken and given back once.
  ready = true;
  ASSERT_TRUE(awaitFuture(controller->startOcrAutoNaming(false)));
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_clusters WHERE named_cover_image_path IS NOT NULL").toInt(), 0);
  EXPECT_EQ(value("SELECT is_file_name_auto_named FROM fc_projects").toInt(), 0);
  EXPECT_EQ(packs, (QStringList{"+ocr", "-ocr"}));
}

TEST_F(DetailController, SceneSplitStoresTheScenesAndAMismatchedAnswerStoresNothing) {
  ASSERT_TRUE(awaitFuture(controller->refreshProject()));
  // The options hook below refers to this variable, so assigning to it later changes what the next
  // dialog answers without setting the hooks again.
  std::optional<FcSceneSplitOptions> answer = FcSceneSplitOptions{FcSceneSplitMode::whole, 0.7};
  int editorOpened = 0;
  std::exception_ptr finishError;
  FcDetailViewHooks hooks;
  hooks.askSceneSplitOptions = [&](const QString&) { return QtFuture::makeReadyFuture(answer); };
  // As the progress dialog does: awaits the finish once the stream ended.
  hooks.showSceneSplitProgress = [&](QFuture<bridge::ClusterProgress> stream, std::function<QFuture<void>()> onFinish) {
    // Does not block in practice, as the scripted engine returns a stream that has already ended.
    stream.waitForFinished();
    // The continuation takes the future itself rather than its value, so it also runs when the
    // finish failed. Waiting on that future throws the stored exception again, which is how the
    // error is caught here and turned into false.
    return onFinish().then([&](QFuture<void> f) {
      try {
        f.waitForFinished();
        return true;
      } catch (...) {
        finishError = std::current_exception();
        return false;
      }
    });
  };
  hooks.showEditScenesDialog = [&](std::function<QFuture<void>()>) {
    ++editorOpened;
    return QtFuture::makeReadyFuture();
  };
  controller->setViewHooks(hooks);

  // Labels per photo in the project's order: two scenes and one photo in "其他".
  engine.sceneLabels = {0, -1, 0};
  QFuture<bool> run = controller->runSceneSplitFlow();
  ASSERT_TRUE(awaitFuture(run));
  EXPECT_TRUE(run.result());
  ASSERT_EQ(engine.sceneCalls.size(), 1);
  EXPECT_EQ(engine.sceneCalls[0][0].toInt(), 0);
  EXPECT_DOUBLE_EQ(engine.sceneCalls[0][1].toDouble(), 0.7);
  EXPECT_EQ(engine.sceneCalls[0][2].toStringList().size(), 3);
  EXPECT_EQ(editorOpened, 1);
  EXPECT_EQ(value("SELECT is_scene_split FROM fc_projects WHERE id = ?", {projectId}).toInt(), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_scene_clusters WHERE project_id = ?", {projectId}).toInt(), 2);
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_scene_clusters s JOIN fc_image_scenes i ON i.scene_cluster_id = s.id "
                  "WHERE s.project_id = ? AND s.name = '其他'", {projectId}).toInt(), 1);

  // An answer of another length than the photos is refused and changes nothing.
  engine.sceneLabels = {0, 1};
  QFuture<bool> mismatched = controller->runSceneSplitFlow();
  ASSERT_TRUE(awaitFuture(mismatched));
  EXPECT_FALSE(mismatched.result());
  EXPECT_TRUE(finishError != nullptr);
  EXPECT_EQ(editorOpened, 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_scene_clusters WHERE project_id = ?", {projectId}).toInt(), 2);

  // Dismissing the options dialog runs nothing.
  answer.reset();
  QFuture<bool> dismissed = controller->runSceneSplitFlow();
  ASSERT_TRUE(awaitFuture(dismissed));
  EXPECT_FALSE(dismissed.result());
  // Still the two calls of the earlier runs: without options the engine is not asked.
  EXPECT_EQ(engine.sceneCalls.size(), 2);

  // A damaged photo and a missing one, which the engine put in "其他" beside
  // a readable one there: the split is saved and the two are named.
  answer = FcSceneSplitOptions{FcSceneSplitMode::whole, 0.5};
  // The first photo keeps its path but can no longer be decoded, and the third is deleted. The
  // second stays readable, although all three receive the label -1.
  QFile damaged(paths[0]);
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write("not a photo\n");
  damaged.close();
  ASSERT_TRUE(QFile::remove(paths[2]));
  engine.sceneLabels = {-1, -1, -1};
  QList<FcNotice> notices;
  QObject::connect(controller.get(), &FcProjectDetailController::notice, [&](const FcNotice& n) { notices << n; });
  QFuture<bool> partly = controller->runSceneSplitFlow();
  ASSERT_TRUE(awaitFuture(partly));
  EXPECT_TRUE(partly.result());
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].severity, FcNotice::Severity::Warning);
  EXPECT_EQ(notices[0].title, "场景拆分已保存");
  QStringList named = notices[0].details;
  // Compared before the sort below, because the text lists the names in the order of details,
  // which the test does not prescribe.
  EXPECT_EQ(notices[0].content, "2 张照片无法读取，已归入「其他」：" + named.join("、"));
  named.sort();
  EXPECT_EQ(named, (QStringList{"a.jpg", "c.jpg"}));
  // All three photos end up in "其他", while the notice names just the two unreadable ones; the
  // label -1 alone does not make a photo count as unreadable.
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_image_scenes i JOIN fc_scene_clusters s ON i.scene_cluster_id = s.id "
                  "WHERE s.project_id = ? AND s.name = '其他'", {projectId}).toInt(), 3);
}

TEST_F(DetailController, AvatarExportWritesOneJpegPerConfirmedPersonAndSkipsAFaceThatCannotBeCut) {
  bridge::ClusterResult r;
  r.success = true;
  r.totalFaces = 5;
  r.totalClusters = 3;
  r.imageResults = {photo(paths[0], 3), photo(paths[1], 1), photo(paths[2], 1)};
  // Three confirmed persons and one suspected. Faces 0 and 3 are one person over two photos, who
  // still gets a single avatar.
  r.clusters = {group({0, 3}), group({4}), group({2}), group({1}, true)};
  runBatch(r, false);
  // Two persons of one name, one unnamed; the suspected one is left out.
  exec("UPDATE fc_clusters SET name = '张三' WHERE is_isolated = 0 AND id IN (SELECT id FROM fc_clusters WHERE "
       "is_isolated = 0 ORDER BY id LIMIT 2)");
  // The third item of the batch fails. The two persons renamed above have the lowest ids, and both
  // of their files are expected, so the failing one is the person left with the generated name.
  uncuttable = {2};
  QList<FcNotice> notices;
  QObject::connect(controller.get(), &FcProjectDetailController::notice, [&](const FcNotice& n) { notices << n; });
  const QString out = tempPath("avatars_out");
  ASSERT_TRUE(awaitFuture(controller->exportAllAvatars(out)));
  ASSERT_EQ(avatarItems.size(), 3);
  for (const FaceAvatarBatchItem& item : avatarItems) {
    EXPECT_EQ(item.avatarSize, std::optional<quint32>(256));
    EXPECT_TRUE(paths.contains(item.imagePath));
    EXPECT_GT(item.width, 0);
  }
  const QStringList written = QDir(out + "/头像").entryList(QDir::Files, QDir::Name);
  // The second person of the same name gets the suffix _2 instead of overwriting the first file,
  // and no empty file is left for the face that failed.
  EXPECT_EQ(written, (QStringList{"张三.jpg", "张三_2.jpg"}));
  EXPECT_FALSE(QImage(out + "/头像/张三.jpg").isNull());
  ASSERT_FALSE(exportProgress.isEmpty());
  // One failed face does not turn the run into an error: the progress ends as completed, and the
  // notice carries the shortfall as 2 of 3.
  EXPECT_EQ(exportProgress.last().message, "导出完成");
  EXPECT_FALSE(exportProgress.last().isRunning);
  ASSERT_FALSE(notices.isEmpty());
  EXPECT_EQ(notices.last().content, QString("已导出 2 / 3 个头像到: ") + out + "/头像");
}

TEST_F(DetailController, AFailedRunReportsItsUsageEventWithoutPhotoPaths) {
  QFuture<void> run = controller->startClustering(false, 0.4);
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.batch != nullptr; }, 5000));
  // The error text contains a full photo path on purpose. The usage event has to keep the reason,
  // "文件损坏", and lose the path.
  engine.batch->setException(std::make_exception_ptr(DataError("打开图片 " + paths[1] + " 失败: 文件损坏")));
  engine.batch->finish();
  ASSERT_TRUE(awaitFuture(run));
  ASSERT_EQ(tracked.size(), 2);
  EXPECT_EQ(tracked[0].first, "face_cluster_task_start");
  EXPECT_EQ(tracked[1].first, "face_cluster_task_finish");
  EXPECT_EQ(tracked[1].second.value("result").toInt(), 0);
  const QString error = tracked[1].second.value("errorMsg").toString();
  EXPECT_TRUE(error.contains("文件损坏")) << error.toStdString();
  for (const auto& [event, fields] : tracked) {
    // Turns all fields of an event into one text, so a path is found in whichever field or nested
    // value it sits. The start event is searched too.
    const QString all = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(fields)).toJson());
    for (const QString& p : paths) EXPECT_FALSE(all.contains(p)) << event.toStdString() << ": " << all.toStdString();
    EXPECT_FALSE(all.contains(tempPath("photos"))) << all.toStdString();
  }
}

// Two persons whose faces point different ways, and reference photos whose
// faces point near one of them.
class ReferenceNaming : public DetailController {
 protected:
  // Builds two stored persons from a single photo whose two faces have the vectors (1, 0) and (0,
  // 1), so a reference face leans clearly towards one of them. The other two photos have no faces.
  void SetUp() override {
    DetailController::SetUp();
    bridge::ClusterResult r;
    r.success = true;
    r.totalFaces = 2;
    r.totalClusters = 2;
    bridge::ImageFaceResult both = photo(paths[0], 2);
    both.embeddings = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    r.imageResults = {both, photo(paths[1], 0), photo(paths[2], 0)};
    r.clusters = {group({0}), group({1})};
    // Has to come before resultOf is set below. After that the engine ends each stream by itself,
    // and runBatch would be adding records to a finished promise.
    runBatch(r, false);
    // The lower id is taken as the person with vector (1, 0), which relies on persons being stored
    // in the order of the groups.
    first = value("SELECT id FROM fc_clusters ORDER BY id LIMIT 1").toLongLong();
    second = value("SELECT id FROM fc_clusters ORDER BY id DESC LIMIT 1").toLongLong();
    QDir().mkpath(tempPath("refs"));
    // Answers with one face for the first path of the run, its vector looked up by bare file name.
    // Names must therefore be unique within a test; an unregistered one gets (0, 0), which points
    // towards neither person.
    engine.resultOf = [this](const QStringList& one) {
      bridge::ClusterResult res;
      res.success = true;
      bridge::ImageFaceResult entry = photo(one.value(0), 1);
      entry.embeddings = {faceOf.value(QFileInfo(one.value(0)).fileName(), {0.0f, 0.0f})};
      res.imageResults = {entry};
      return res;
    };
  }
  // Writes a readable image and registers its face. It uses EXPECT because a gtest ASSERT cannot
  // be used in a function that returns a value.
  QString reference(const QString& name, std::vector<float> face) {
    const QString path = tempPath("refs/" + name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpegOf(16, 16));
    faceOf.insert(name, std::move(face));
    return path;
  }
  QString nameOf(qint64 id) { return value("SELECT name FROM fc_clusters WHERE id = ?", {id}).toString(); }
  QVariant coverOf(qint64 id) { return value("SELECT named_cover_image_path FROM fc_clusters WHERE id = ?", {id}); }

  qint64 first = 0, second = 0;
  QHash<QString, std::vector<float>> faceOf;
};

TEST_F(ReferenceNaming, FileNamesNameEachPersonOnceWithItsCover) {
  // Against (1, 0) the cosine is about 0.995 for 王小明 and 0.954 for 赵六, so the closer one names the
  // person and the other is dropped rather than given to the second person. The text file is
  // listed but not created, and it must not disturb the run.
  const QStringList refs{reference("王小明.jpg", {0.99f, 0.1f}), reference("李小红.png", {0.1f, 0.99f}),
                         // Also near the first person, but less so: one reference per person.
                         reference("赵六.jpg", {0.95f, 0.3f}), tempPath("refs/notes.txt")};
  ASSERT_TRUE(awaitFuture(controller->startReferenceBasedAutoNaming(refs, false)));
  EXPECT_EQ(nameOf(first), "王小明");
  EXPECT_EQ(nameOf(second), "李小红");
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_clusters WHERE name = '赵六'").toInt(), 0);
  // The reference photo is copied into the project as the person's cover.
  const QString cover = coverOf(first).toString();
  // The cover's file name joins the person's id and the new name, which keeps the covers of two
  // persons with the same name apart.
  EXPECT_EQ(QFileInfo(cover).fileName(), QString("%1_王小明.jpg").arg(first)) << cover.toStdString();
  EXPECT_EQ(QFileInfo(cover).dir().dirName(), "named_covers");
  EXPECT_TRUE(QFileInfo(cover).isFile());
  // File names set the flag, whereas naming from photo text leaves it at 0.
  EXPECT_EQ(value("SELECT is_file_name_auto_named FROM fc_projects").toInt(), 1);
  EXPECT_TRUE(packs.isEmpty()) << "file names need no text recognition";
}

TEST_F(ReferenceNaming, PhotoTextTakesTheOcrPackOnceAndLeavesNoCovers) {
  const QString a = reference("ref1.jpg", {0.99f, 0.1f}), b = reference("ref2.jpg", {0.1f, 0.99f});
  // The first line is ordinary text and must not be taken for a name; the labelled second line
  // supplies it.
  engine.ocrLines.insert(a, {"2026 毕业典礼", "姓名：王小明"});
  engine.ocrLines.insert(b, {"姓名：李小红"});
  exec("UPDATE fc_clusters SET named_cover_image_path = '/old.jpg'");
  ASSERT_TRUE(awaitFuture(controller->startReferenceBasedAutoNaming({a, b}, true)));
  EXPECT_EQ(nameOf(first), "王小明");
  EXPECT_EQ(nameOf(second), "李小红");
  EXPECT_TRUE(coverOf(first).isNull()) << "earlier covers go and text gives none";
  EXPECT_EQ(value("SELECT is_file_name_auto_named FROM fc_projects").toInt(), 0);
  EXPECT_EQ(packs, (QStringList{"+ocr", "-ocr"}));
}

TEST_F(ReferenceNaming, NamedAvatarsNameByTheirFaceAndIgnoreEmptyEntries) {
  // The list runs against the order of the persons, so a match by position would swap the names.
  // Spaces around a name are trimmed, and an entry whose name is blank is skipped even though its
  // face is close to the first person.
  const QList<NamedReferenceImage> refs{{reference("a.jpg", {0.1f, 0.99f}), " 李小红 "},
                                        {reference("b.jpg", {0.99f, 0.1f}), "王小明"},
                                        {reference("c.jpg", {0.98f, 0.1f}), "   "}};
  ASSERT_TRUE(awaitFuture(controller->applyNamedReferenceImagePathsFaceNaming(refs)));
  EXPECT_EQ(nameOf(first), "王小明");
  EXPECT_EQ(nameOf(second), "李小红");
  EXPECT_TRUE(QFileInfo(coverOf(second).toString()).isFile());
  EXPECT_EQ(value("SELECT is_file_name_auto_named FROM fc_projects").toInt(), 1);
  EXPECT_TRUE(packs.isEmpty());
}

// The name extractor cannot start: both text runs name the failure to the
// user, end their progress with "OCR 初始化失败", rename nobody and give the
// pack back once.
TEST_F(ReferenceNaming, AnExtractorThatCannotStartEndsEitherTextRunWithItsOwnMessage) {
  const QString a = reference("ref1.jpg", {0.99f, 0.1f});
  engine.ocrLines.insert(a, {"姓名：王小明"});
  // Both runs would find a name if they went on, one in the reference photo and one in the
  // person's own photo. An unchanged name thus shows that the run stopped.
  engine.ocrLines.insert(paths[0], {"姓名：王小明"});
  const QString before = nameOf(first);
  // Builds a second controller on the same project, database and engine, because the start of the
  // name extractor is a service fixed at construction. Its pack hooks write to the same list as
  // the fixture's.
  FcDetailServices services;
  services.database = &db();
  services.engine = &engine;
  services.enginesInitialized = [] { return true; };
  services.ensurePack = [this](const QString& pack) {
    packs << "+" + pack;
    return QtFuture::makeReadyFuture();
  };
  services.releasePack = [this](const QString& pack) {
    packs << "-" + pack;
    return QtFuture::makeReadyFuture();
  };
  services.dialogSettleMs = 0;
  services.initialLoadDelayMs = 0;
  services.startNameExtractor = [] { throw FileSystemError(QStringLiteral("姓氏词表无法读取")); };
  FcProjectDetailController broken(Project{projectId, "p"}, services);
  ASSERT_TRUE(awaitFuture(broken.initData()));
  int dialogs = 0;
  FcDetailViewHooks hooks;
  hooks.openOcrNamingProgressDialog = [&] { ++dialogs; };
  broken.setViewHooks(hooks);
  QList<FcNotice> notices;
  QObject::connect(&broken, &FcProjectDetailController::notice, [&](const FcNotice& n) { notices << n; });
  QList<FcOcrAutoNameProgressEvent> progress;
  const EventBus::Handle listening = bus().on(events::kFcOcrAutoNameProgress, [&](const std::any& p) {
    progress << std::any_cast<FcOcrAutoNameProgressEvent>(p);
  });
  struct Run {
    const char* name;
    std::function<QFuture<void>()> start;
    int total;
  };
  // The last number is the total expected in the closing event: 0 when the persons' own photos are
  // read, and 1 for the single reference photo.
  const Run runs[] = {
      {"photo text", [&] { return broken.startOcrAutoNaming(false); }, 0},
      {"reference text", [&] { return broken.startReferenceBasedAutoNaming({a}, true); }, 1},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    notices.clear();
    progress.clear();
    packs.clear();
    dialogs = 0;
    ASSERT_TRUE(awaitFuture(run.start()));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].severity, FcNotice::Severity::Error);
    EXPECT_EQ(notices[0].title, "错误");
    EXPECT_EQ(notices[0].content, "OCR 初始化失败: 姓氏词表无法读取");
    // The progress dialog is opened although the run fails, so the closing event is needed to end
    // what the user sees.
    EXPECT_EQ(dialogs, 1);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().message, "OCR 初始化失败");
    EXPECT_FALSE(progress.last().isRunning);
    EXPECT_EQ(progress.last().total, run.total);
    EXPECT_EQ(std::count_if(progress.begin(), progress.end(), [](const auto& e) { return !e.isRunning; }), 1);
    EXPECT_EQ(packs, (QStringList{"+ocr", "-ocr"}));
    EXPECT_EQ(nameOf(first), before);
  }
  bus().off(events::kFcOcrAutoNameProgress, listening);
}

// Accepts text without exception names, engine codes or the detail marker. Empty text is refused,
// since an empty message would otherwise pass the other checks.
bool plainUserText(const QString& text) {
  return !text.contains("Exception") && !text.contains("detail=") && !text.contains("AI_ENGINE_") && !text.isEmpty();
}

TEST_F(DetailController, EngineFailuresReachTheUserAsTheirChineseText) {
  // Gives the project stored persons first, so that naming has something to work on and gets as
  // far as requesting the pack.
  runBatch(threeGroups(paths), false);
  QList<FcNotice> notices;
  QObject::connect(controller.get(), &FcProjectDetailController::notice, [&](const FcNotice& n) { notices << n; });
  struct Case {
    std::exception_ptr error;
    QString shown;
  };
  // A coded engine error shows the part between the closing bracket and "|detail=". A missing
  // model file becomes general advice without the path, a panic becomes a retry text without the
  // source position, and an exception with no message becomes the unknown-error text. All four
  // share the prefix about loading the OCR model.
  const Case cases[] = {
      // What a placeholder model gave the text recognition pack.
      {std::make_exception_ptr(EngineException(
           "[AI_ENGINE_MODEL_LOAD_FAILED:cause=gpu_ep:model=ocr] 显卡加速加载失败，请更新显卡驱动后重启应用|detail=Ort "
           "exception: bad graph\n\nCaused by:\n  onnx")),
       "OCR 模型加载失败: 显卡加速加载失败，请更新显卡驱动后重启应用"},
      {std::make_exception_ptr(EngineException("模型文件不存在: paddle_ocr/x.onnx\n\nCaused by:\n  io error")),
       "OCR 模型加载失败: AI 资源不完整，请连接网络后重新启动应用；若仍失败，请重新安装应用"},
      {std::make_exception_ptr(EnginePanic("thread 'job' panicked at src/ocr.rs:12")),
       "OCR 模型加载失败: AI 处理时发生内部错误，请重试"},
      {std::make_exception_ptr(QUnhandledException()), "OCR 模型加载失败: 未知错误，请重试"},
  };
  for (const Case& c : cases) {
    notices.clear();
    // Picked up by the pack hook at its next call, so the same controller meets a different
    // failure in each round.
    packFailure = c.error;
    ASSERT_TRUE(awaitFuture(controller->startOcrAutoNaming(false)));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].content, c.shown);
    EXPECT_TRUE(plainUserText(notices[0].content)) << notices[0].content.toStdString();
  }
}

}  // namespace
}  // namespace zv::fc
