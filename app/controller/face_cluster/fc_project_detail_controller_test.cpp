#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QException>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPromise>
#include <gtest/gtest.h>

#include <memory>

#include "controller/face_cluster/fc_engine_port.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "service/native/engine_errors.h"
#include "data/face_cluster/target_person_repository.h"
#include "database/fc_db_fixture.h"

namespace zv::fc {
namespace {

using zv::testing_support::awaitFuture;

QByteArray jpegOf(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes;
}

// An engine whose face batch the test drives through `batch`.
class FakeEngine : public FcFaceEngine {
 public:
  std::shared_ptr<QPromise<bridge::ClusterProgress>> batch;
  bridge::ClusterResult result;
  int cancels = 0;
  QStringList lastPaths;
  FcClusterOptions lastOptions;

  QFuture<bridge::ClusterProgress> clusterWithProgress(QStringList paths, bool, double, FcClusterOptions o) override {
    lastPaths = paths;
    lastOptions = o;
    batch = std::make_shared<QPromise<bridge::ClusterProgress>>();
    batch->start();
    return batch->future();
  }
  QFuture<bridge::ClusterProgress> clusterWithTargetPersonsProgress(bool, QStringList paths, std::optional<float>,
                                                                    std::vector<std::vector<float>>, float) override {
    return clusterWithProgress(paths, false, 0.55, {});
  }
  QFuture<bridge::ClusterResult> lastClusterResult() override { return QtFuture::makeReadyFuture(result); }
  QFuture<quint64> cancelAllFaceTasks() override {
    ++cancels;
    return QtFuture::makeReadyFuture(quint64(0));
  }
  QFuture<bridge::ClusterProgress> sceneSplitWithProgress(QString, std::optional<QString>, int, double,
                                                          QStringList) override {
    return {};
  }
  QFuture<QList<int>> takeSceneSplitLabels() override { return QtFuture::makeReadyFuture(QList<int>()); }
  QFuture<QStringList> ocrDetect(QString, bool) override { return QtFuture::makeReadyFuture(QStringList()); }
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
  QFuture<bridge::ImageDimensions> imageDimensions(QString) override {
    return QtFuture::makeReadyFuture(bridge::ImageDimensions{40, 30});
  }
};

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
  void SetUp() override {
    FcDbFixture::SetUp();
    QDir().mkpath(tempPath("photos"));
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
    services.enginesInitialized = [this] { return ready; };
    services.ensurePack = [this](const QString& pack) {
      packs << "+" + pack;
      if (packFailure) return QtFuture::makeExceptionalFuture(packFailure);
      return QtFuture::makeReadyFuture();
    };
    services.releasePack = [this](const QString& pack) {
      packs << "-" + pack;
      return QtFuture::makeReadyFuture();
    };
    services.dialogSettleMs = 0;
    services.initialLoadDelayMs = 0;
    services.track = [this](const QString& event, const QVariantMap& fields) { tracked << qMakePair(event, fields); };
    controller = std::make_unique<FcProjectDetailController>(Project{projectId, "p"}, services);
    ASSERT_TRUE(awaitFuture(controller->initData()));
    clusterEvents = bus().on(events::kFcClusterProgress, [this](const std::any& p) {
      clusterProgress << std::any_cast<FcClusterProgressEvent>(p);
    });
    exportEvents = bus().on(events::kFcExportProgress, [this](const std::any& p) {
      exportProgress << std::any_cast<FcExportProgressEvent>(p);
    });
  }
  void TearDown() override {
    bus().off(events::kFcClusterProgress, clusterEvents);
    bus().off(events::kFcExportProgress, exportEvents);
    controller.reset();
    FcDbFixture::TearDown();
  }

  // Runs a clustering whose batch reports `items` records and ends.
  void runBatch(const bridge::ClusterResult& result, bool cancelAfterFirst) {
    engine.result = result;
    QFuture<void> run = controller->startClustering(false, 0.4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.batch != nullptr; }, 5000));
    engine.batch->addResult(bridge::ClusterProgress{"detect", 1, 2, 0.5, "检测中"});
    if (cancelAfterFirst) controller->cancelClustering();
    engine.batch->addResult(bridge::ClusterProgress{"detect", 2, 2, 1.0, "聚类中"});
    engine.batch->finish();
    ASSERT_TRUE(awaitFuture(run));
  }

  FakeEngine engine;
  std::exception_ptr packFailure;
  bool ready = true;
  QStringList packs;
  QStringList paths;
  qint64 projectId = 0;
  std::unique_ptr<FcProjectDetailController> controller;
  QList<QPair<QString, QVariantMap>> tracked;
  QList<FcClusterProgressEvent> clusterProgress;
  QList<FcExportProgressEvent> exportProgress;
  EventBus::Handle clusterEvents = 0, exportEvents = 0;
};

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
  runBatch(threeGroups(paths), false);
  EXPECT_EQ(value("SELECT group_concat(name, ',') FROM (SELECT name FROM fc_clusters ORDER BY name)").toString(),
            "人物1,人物2");
  EXPECT_TRUE(controller->project().isClustered);
  EXPECT_EQ(controller->project().personCount, 1);
  EXPECT_FALSE(engine.lastOptions.saliencyThreshold.has_value());  // passer-by filter off
  ASSERT_FALSE(clusterProgress.isEmpty());
  EXPECT_FALSE(clusterProgress.last().isRunning);
  EXPECT_EQ(clusterProgress.last().message, "完成！");
  EXPECT_EQ(std::count_if(clusterProgress.begin(), clusterProgress.end(), [](const auto& e) { return !e.isRunning; }), 1);
  ASSERT_EQ(tracked.size(), 2);
  EXPECT_EQ(tracked.last().first, "face_cluster_task_finish");
}

TEST_F(DetailController, CancelledRunStoresNothing) {
  runBatch(threeGroups(paths), true);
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
  EXPECT_EQ(files, (QStringList{"Anna_Li/a.jpg", "Anna_Li/b.jpg", "Anna_Li/c.jpg", "Anna_Li/cluster_cover.jpg",
                                "Anna_Li_2/a.jpg", "Anna_Li_2/cluster_cover.jpg"}));
  for (const QString& f : files) {
    QProcess identify;
    identify.start("identify", {"-format", "%m", QDir(o.outputDir).filePath(f)});
    ASSERT_TRUE(identify.waitForFinished(20000));
    EXPECT_EQ(identify.exitCode(), 0) << f.toStdString();
    EXPECT_EQ(identify.readAllStandardOutput(), "JPEG") << f.toStdString();
  }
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
  EXPECT_FALSE(QFileInfo::exists(o.outputDir));
}

// An import that ends without a result keeps the earlier target persons and
// their photos; only a stored result replaces them.
TEST_F(DetailController, TargetImportReplacesEarlierPersonsOnlyWhenItsResultIsStored) {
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
  ASSERT_TRUE(awaitFuture(targets.replaceTargetPersons({{paths[0], 40, 30, 1}}, earlier.clusters,
                                                        earlier.imageResults, projectId)));
  auto stored = [&] {
    return value("SELECT COUNT(*) || '/' || (SELECT COUNT(*) FROM fc_target_person_faces) || '/' || "
                 "(SELECT group_concat(path) FROM fc_target_person_images) FROM fc_target_persons")
        .toString();
  };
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
    engine.batch.reset();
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
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(controller->targetPersonCount(), 2);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_FALSE(events.last().isRunning);
    EXPECT_FALSE(controller->isImportingTargetPersons());
  }
  bus().off(events::kFcTargetPersonImportProgress, h);

  // A finished import swaps in its persons and photos.
  engine.batch.reset();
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

bool plainUserText(const QString& text) {
  return !text.contains("Exception") && !text.contains("detail=") && !text.contains("AI_ENGINE_") && !text.isEmpty();
}

TEST_F(DetailController, EngineFailuresReachTheUserAsTheirChineseText) {
  runBatch(threeGroups(paths), false);
  QList<FcNotice> notices;
  QObject::connect(controller.get(), &FcProjectDetailController::notice, [&](const FcNotice& n) { notices << n; });
  struct Case {
    std::exception_ptr error;
    QString shown;
  };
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
    packFailure = c.error;
    ASSERT_TRUE(awaitFuture(controller->startOcrAutoNaming(false)));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].content, c.shown);
    EXPECT_TRUE(plainUserText(notices[0].content)) << notices[0].content.toStdString();
  }
}

}  // namespace
}  // namespace zv::fc
