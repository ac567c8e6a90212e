/*
 * Drives a ModelInitManager against a fake engine and a test server, then compares the calls and
 * reports it leaves behind. The fixture builds the manager with hooks and callbacks that fill
 * plain lists, so a test sets up bundled, served or failing files, awaits a future through
 * failureOf and reads those lists and the engine's log. An empty string from failureOf stands for
 * success. Start-up cases go through prepare(), while pack cases call ensurePack, waitPackReady
 * and releasePack and follow the reference counts. Where two calls must overlap, the fake engine
 * holds a load open until the test lets it go.
 */
#include "service/model/model_init_manager.h"

#include "service/model/model_catalogue.h"
#include "service/model/model_id_registry.h"
#include "model/fake_model_engine.h"
#include "model/model_test_env.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace zv {
namespace {

using model_testing::corruptLoadFailure;
using model_testing::failureOf;
using model_testing::FakeModelEngine;
using model_testing::gpuLoadFailure;
using model_testing::ServeFault;
using model_testing::waitFor;

// Builds "subFolder/file" paths, the form that both the fake bundle and the test server take as
// keys.
QStringList allStartupFiles() {
  QStringList out;
  for (const ModelGroup& g : Models::startupGroups()) {
    for (const QString& f : g.files) out << g.subFolder + QLatin1Char('/') + f;
  }
  return out;
}

// The hooks and callbacks capture this and read the members when they are called, so a test may
// still change gpuPreferred after the manager is built.
class ModelInitManagerTest : public model_testing::ModelTestEnv {
 protected:
  void SetUp() override {
    ModelTestEnv::SetUp();
    makeManager();
  }

  // A fresh engine, manager and record of calls.
  void makeManager() {
    // The manager keeps a reference to this object, so the fake is reset by assignment and its
    // address stays the same. The lists and counters start over as well, which lets a table test
    // call makeManager once per case.
    engine = FakeModelEngine();
    events.clear();
    downloads.clear();
    loads.clear();
    statuses.clear();
    gpuPreferred = true;
    cpuFallbacksPersisted = 0;
    ModelInitHooks hooks;
    hooks.track = [this](const QString& event, const QString& module, const TrackOptions& o) {
      EXPECT_EQ(module, QStringLiteral("model_mgr"));
      // One report becomes one line, such as model_mgr_load_finish result=1 {"model_count":9},
      // with absent parts left out. The duration differs from run to run, so it is checked below
      // but kept out of the text.
      QString line = event;
      if (o.result) line += QStringLiteral(" result=%1").arg(*o.result);
      if (o.errorMsg) line += QStringLiteral(" error=") + *o.errorMsg;
      if (o.eventProps) line += QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(*o.eventProps).toJson(QJsonDocument::Compact));
      events << line;
      if (o.durationMs) {
        EXPECT_GE(*o.durationMs, 0);
      }
    };
    hooks.flushInferReports = [this](bool force) { events << QStringLiteral("flush force=%1").arg(force); };
    hooks.gpuPreferredForLoad = [this] { return gpuPreferred; };
    hooks.persistAutoCpuFallbackIfUnset = [this] { ++cpuFallbacksPersisted; };
    hooks.downloader = ModelDownloader({5000, 5000});
    manager = std::make_unique<ModelInitManager>(engine, std::move(hooks));
  }

  // Every start-up file already in the bundle.
  void bundleEverything() {
    for (const QString& rel : allStartupFiles()) engine.embedded << rel;
  }

  QFuture<void> prepare() {
    return manager->prepareAll([this](double f, const QString& d) { downloads << qMakePair(f, d); },
                               [this](double f) { loads << f; }, [this](const QString& s) { statuses << s; });
  }

  // Declared before manager and therefore destroyed after it, because the manager refers to the
  // engine for its whole life.
  FakeModelEngine engine;
  std::unique_ptr<ModelInitManager> manager;
  QStringList events;
  QList<QPair<double, QString>> downloads;
  QList<double> loads;
  QStringList statuses;
  bool gpuPreferred = true;
  int cpuFallbacksPersisted = 0;
};

TEST_F(ModelInitManagerTest, NothingMissingLoadsTheBasicModelsInEngineOrderOnce) {
  bundleEverything();
  // This file is now both in the bundle and in the installed folder, which lets the path check
  // further down show that the installed copy is the one loaded.
  ASSERT_TRUE(model_testing::writeFile(installed(QStringLiteral("u2net/u2net_human_seg_fp16.onnx")), "x"));
  EXPECT_EQ(failureOf(prepare()), QString());
  EXPECT_TRUE(manager->modelsReady());
  EXPECT_EQ(statuses, QStringList{QStringLiteral("正在加载内置模型包...")});
  EXPECT_TRUE(downloads.isEmpty());
  // The whole list is compared, so it also proves that no download report is sent when nothing is
  // missing, and that a successful load ends in an unforced flush.
  EXPECT_EQ(events, (QStringList{R"(model_mgr_load_start {"model_count":9})",
                                 R"(model_mgr_load_finish result=1 {"model_count":9})", "flush force=0"}));
  QStringList expected;
  for (const QString& id : ModelIdRegistry::basicIds())
    expected << QStringLiteral("load %1 %2 gpu=1").arg(id, *ModelIdRegistry::modelFileOf(id));
  EXPECT_EQ(engine.loadsOf(), expected);
  // The installed file is handed over by path; others by their downloaded path.
  EXPECT_EQ(engine.loadedPaths.value("saliency"), installed(QStringLiteral("u2net/u2net_human_seg_fp16.onnx")));
  EXPECT_EQ(engine.loadedPaths.value("dinov2_scene"), downloaded(QStringLiteral("dinov2/dinov2_vits14_fp16.onnx")));
  // Nine models give 9 * 2 = 18 progress reports, from 0.0 before the first model to 1.0 after the
  // last.
  ASSERT_EQ(loads.size(), 18);
  EXPECT_EQ(loads.first(), 0.0);
  EXPECT_EQ(loads.last(), 1.0);

  // A second call after success must finish without the event loop running, show no status text
  // and leave the engine's log at its old length.
  const int logSize = int(engine.log.size());
  const QFuture<void> again = prepare();
  EXPECT_TRUE(again.isFinished());
  EXPECT_EQ(statuses.size(), 1);
  EXPECT_EQ(engine.log.size(), logSize);
}

TEST_F(ModelInitManagerTest, MissingFilesDownloadWithProgressThenLoad) {
  const QByteArray model = model_testing::onnxModel(QStringLiteral("double.onnx"));
  const QStringList files = allStartupFiles();
  for (const QString& rel : files) {
    if (rel.startsWith(QLatin1String("apbn/"))) {
      engine.embedded << rel;  // the bundle holds these
    } else {
      server.serve(rel, model);
    }
  }
  EXPECT_EQ(failureOf(prepare()), QString());
  // Four start-up files lie under apbn/ and come from the bundle, so 30 - 4 = 26 are fetched, with
  // one request for each.
  EXPECT_EQ(server.totalGets(), files.size() - 4);
  for (const QString& rel : files) {
    if (!rel.startsWith(QLatin1String("apbn/"))) {
      EXPECT_EQ(model_testing::bytesOf(downloaded(rel)), model) << rel.toStdString();
    }
  }
  ASSERT_GE(downloads.size(), 2);
  EXPECT_EQ(downloads.first(), qMakePair(0.0, QStringLiteral("正在下载模型文件...")));
  EXPECT_EQ(downloads.last().first, 1.0);
  // The detail text counts all files together: 26 copies of the same model, in units of 1048576
  // bytes with one decimal. At the end the received and total sizes are equal, so one value fills
  // both places.
  const QString mb = QString::number(double(model.size()) * 26 / 1048576.0, 'f', 1);
  EXPECT_EQ(downloads.last().second, QStringLiteral("100.0% (%1 MB / %1 MB)").arg(mb));
  EXPECT_EQ(events.mid(0, 2), (QStringList{R"(model_mgr_download_start {"file_count":26})",
                                           "model_mgr_download_finish result=1"}));
  EXPECT_TRUE(manager->modelsReady());
  EXPECT_EQ(engine.loadsOf().size(), 9);
}

TEST_F(ModelInitManagerTest, DownloadFailureFailsPreparationWithItsTextAndLoadsNothing) {
  bundleEverything();
  const QString rel = QStringLiteral("lama/lama_fourier_fp32.onnx");
  // With everything else in the bundle, this is the one file left to download, hence the
  // file_count of 1 below.
  engine.embedded.remove(rel);
  server.serve(rel, "x", ServeFault::NotFound);
  const QString expected = QStringLiteral("Exception: 下载 lama_fourier_fp32.onnx 失败: Exception: HTTP 404");
  EXPECT_EQ(failureOf(prepare()), expected);
  // Comparing the full list shows that no load report follows a failed download.
  EXPECT_EQ(events, (QStringList{R"(model_mgr_download_start {"file_count":1})",
                                 "model_mgr_download_finish result=0 error=" + expected}));
  EXPECT_TRUE(engine.loadsOf().isEmpty());
  EXPECT_FALSE(manager->modelsReady());
}

TEST_F(ModelInitManagerTest, GpuLoadFailureRetriesOnceOnTheCpu) {
  bundleEverything();
  // The list holds a single failure, so the first load of face_parsing fails and the load in the
  // CPU pass succeeds.
  engine.loadFailures["face_parsing"] = {gpuLoadFailure("face_parsing")};
  EXPECT_EQ(failureOf(prepare()), QString());
  EXPECT_TRUE(manager->modelsReady());
  EXPECT_EQ(cpuFallbacksPersisted, 1);
  EXPECT_EQ(events.size(), 6);
  // The engine's error text sits between " error=" and the JSON, so the line is checked in two
  // halves: the part before the error here and the properties at its end next. QJsonObject sorts
  // its keys, which fixes their order in the text.
  EXPECT_EQ(events[1].section(QLatin1String(" error="), 0, 0), "model_mgr_load_finish result=0");
  EXPECT_TRUE(events[1].endsWith(R"({"error_type":"gpu_ep","model_count":9,"model_id":"face_parsing"})"))
      << events[1].toStdString();
  EXPECT_EQ(events[2], "flush force=1");
  EXPECT_EQ(events[3], R"(model_mgr_load_start {"model_count":9})");
  EXPECT_EQ(events[4], R"(model_mgr_load_finish result=1 {"model_count":9})");
  // The first pass stopped at face_parsing; after clearing, all nine load on the CPU.
  const QStringList log = engine.log.filter(QRegularExpression("^(load|clear|accel)"));
  // Six loads, the failing one included, fill positions 0 to 5, so the clear stands at 6. The
  // switch to the CPU has to come after it and before the nine new loads.
  EXPECT_EQ(log.indexOf(QStringLiteral("clear")), 6);
  EXPECT_EQ(log[7], QStringLiteral("accel 0"));
  EXPECT_EQ(log.mid(8).filter(QStringLiteral("gpu=0")).size(), 9);
}

// A retry needs both a failure that points at the GPU and a load that preferred the GPU. Each case
// takes away one of the two and expects the engine's own error, no saved fallback and no switch of
// the accelerator.
TEST_F(ModelInitManagerTest, FailuresThatTakeNoRetryFailPreparation) {
  struct Case {
    const char* name;
    QString failure;
    bool gpuPreferred;
  };
  const Case cases[] = {
      {"corrupt file", corruptLoadFailure("landmark_106"), true},
      {"gpu failure while the CPU was chosen", gpuLoadFailure("landmark_106"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeManager();
    bundleEverything();
    // Set after makeManager, which puts the flag back to true.
    gpuPreferred = c.gpuPreferred;
    engine.loadFailures["landmark_106"] = {c.failure};
    EXPECT_EQ(failureOf(prepare()), QStringLiteral("EngineException(%1)").arg(c.failure));
    EXPECT_FALSE(manager->modelsReady());
    EXPECT_EQ(cpuFallbacksPersisted, 0);
    EXPECT_FALSE(engine.log.contains(QStringLiteral("accel 0")));
    EXPECT_EQ(events.last(), "flush force=1");
  }
  // After a failure a retry runs every step again (the bundle is opened
  // for the start and again for the subtraction).
  const qsizetype bundleOpens = engine.log.filter(QStringLiteral("bundle ")).size();
  // Neither the engine nor the manager is rebuilt here, so the second attempt runs on the state
  // the failed one left, and its bundle opens add to the count taken above.
  engine.loadFailures.clear();
  EXPECT_EQ(failureOf(prepare()), QString());
  EXPECT_EQ(engine.log.filter(QStringLiteral("bundle ")).size(), 2 * bundleOpens);
}

TEST_F(ModelInitManagerTest, RegistryDisagreementFailsTheStartUp) {
  struct Case {
    const char* name;
    std::function<void(FakeModelEngine&)> change;
    QString failure;
  };
  // The unknown names also make the lists too long, ten basic ids against nine for example, yet
  // the expected text names the id. Names are therefore checked before counts, and the count
  // message appears only when every id is known.
  const Case cases[] = {
      {"tenth basic id", [](FakeModelEngine& e) { e.basic << "face_extra"; }, "未知 AI 组件: face_extra"},
      {"basic id missing", [](FakeModelEngine& e) { e.basic.removeLast(); },
       "引擎注册表的基础模型数量（8）与应用（9）不一致"},
      {"unknown deferred id", [](FakeModelEngine& e) { e.deferred << "sky"; }, "未知延后 AI 组件: sky"},
      {"deferred id missing", [](FakeModelEngine& e) { e.deferred.removeAll("fbbr"); },
       "引擎注册表的延后模型数量（9）与应用（10）不一致"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeManager();
    bundleEverything();
    c.change(engine);
    EXPECT_EQ(failureOf(prepare()), c.failure);
    EXPECT_TRUE(engine.loadsOf().isEmpty());
  }
}

// An unknown name on release must neither fail nor create an entry in the reference counts.
TEST_F(ModelInitManagerTest, UnknownPackIsAStateErrorForEnsureAndWaitButIgnoredOnRelease) {
  EXPECT_EQ(failureOf(manager->ensurePack("sky")), QStringLiteral("未知功能包: sky"));
  EXPECT_EQ(failureOf(manager->waitPackReady("sky")), QStringLiteral("未知功能包: sky"));
  EXPECT_EQ(failureOf(manager->releasePack("sky")), QString());
  EXPECT_EQ(manager->packRefCount("sky"), 0);
}

TEST_F(ModelInitManagerTest, TwoEnsuresShareOneLoadAndTheSecondReleaseUnloads) {
  engine.holdLoads = true;
  const QFuture<void> a = manager->ensurePack("ocr");
  const QFuture<void> b = manager->ensurePack("ocr");
  // Both references count at once, while the load is still running.
  EXPECT_EQ(manager->packRefCount("ocr"), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.heldCount() == 1; }));
  // Cleared before the held load is let go, because the pack has a second model whose load would
  // otherwise be held too.
  engine.holdLoads = false;
  engine.releaseHeld();
  EXPECT_EQ(failureOf(a), QString());
  EXPECT_EQ(failureOf(b), QString());
  EXPECT_TRUE(manager->isPackLoaded("ocr"));
  EXPECT_EQ(engine.loadsOf(), (QStringList{"load ocr gpu=1", "load chinese_ner chinese_ner/model_quantized.onnx gpu=1"}));

  // The count goes from 2 to 1 here and the engine must stay untouched; the next release takes it
  // to 0 and frees both models in load order.
  EXPECT_EQ(failureOf(manager->releasePack("ocr")), QString());
  EXPECT_TRUE(engine.log.filter("release").isEmpty());
  EXPECT_EQ(failureOf(manager->releasePack("ocr")), QString());
  EXPECT_EQ(engine.log.filter("release"), (QStringList{"release ocr", "release chinese_ner"}));
  EXPECT_FALSE(manager->isPackLoaded("ocr"));
}

TEST_F(ModelInitManagerTest, OcrGetsItsFiveResolvedFiles) {
  // Just one of the five files exists. The other four must still resolve to paths in the
  // downloaded folder, although nothing lies there.
  ASSERT_TRUE(model_testing::writeFile(installed(ModelIdRegistry::kOcrServerDetector), "x"));
  EXPECT_EQ(failureOf(manager->ensurePack("ocr")), QString());
  EXPECT_EQ(engine.ocrPaths.serverDetector, installed(ModelIdRegistry::kOcrServerDetector));
  EXPECT_EQ(engine.ocrPaths.classifier, downloaded(ModelIdRegistry::kOcrClassifier));
  EXPECT_EQ(engine.ocrPaths.mobileDetector, downloaded(ModelIdRegistry::kOcrMobileDetector));
  EXPECT_EQ(engine.ocrPaths.mobileRecogniser, downloaded(ModelIdRegistry::kOcrMobileRecogniser));
  EXPECT_EQ(engine.ocrPaths.serverRecogniser, downloaded(ModelIdRegistry::kOcrServerRecogniser));
}

TEST_F(ModelInitManagerTest, ReleaseDuringTheLoadLetsTheLoaderUnloadThePack) {
  engine.holdLoads = true;
  const QFuture<void> ensure = manager->ensurePack("inpaint");
  // The count drops to 0 while the load is held, so there is nothing to unload yet. The loader has
  // to see the zero when it finishes and release the model itself, exactly once, while the ensure
  // still reports success.
  const QFuture<void> release = manager->releasePack("inpaint");
  EXPECT_EQ(manager->packRefCount("inpaint"), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.heldCount() == 1; }));
  engine.releaseHeld();
  EXPECT_EQ(failureOf(ensure), QString());
  EXPECT_EQ(failureOf(release), QString());
  EXPECT_FALSE(manager->isPackLoaded("inpaint"));
  EXPECT_EQ(engine.log.filter("release"), QStringList{"release lama_inpaint"});
}

TEST_F(ModelInitManagerTest, WaitPackReadyJoinsAPendingEnsureAndAnUnreferencedPackStillReleases) {
  engine.holdLoads = true;
  const QFuture<void> ensure = manager->ensurePack("live_portrait");
  const QFuture<void> wait = manager->waitPackReady("live_portrait");
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.heldCount() == 1; }));
  engine.holdLoads = false;
  engine.releaseHeld();
  EXPECT_EQ(failureOf(wait), QString());
  EXPECT_EQ(failureOf(ensure), QString());
  // One load for two callers shows that the wait joined the running load and started none of its
  // own.
  EXPECT_EQ(engine.loadsOf().size(), 1);

  // Loaded without a reference by waitPackReady alone, then released.
  EXPECT_EQ(failureOf(manager->waitPackReady("inpaint")), QString());
  EXPECT_EQ(manager->packRefCount("inpaint"), 0);
  EXPECT_TRUE(manager->isPackLoaded("inpaint"));
  // The count is already 0, and a release must still unload the pack instead of stopping there.
  // The live_portrait pack keeps its reference, so just lama_inpaint shows up among the releases.
  EXPECT_EQ(failureOf(manager->releasePack("inpaint")), QString());
  EXPECT_FALSE(manager->isPackLoaded("inpaint"));
  EXPECT_EQ(engine.log.filter("release"), QStringList{"release lama_inpaint"});
}

TEST_F(ModelInitManagerTest, GpuFailureInAPackReloadsTheWholePackOnTheCpu) {
  engine.loadFailures["skin_seg"] = {gpuLoadFailure("skin_seg")};
  EXPECT_EQ(failureOf(manager->ensurePack("portrait_retouch")), QString());
  const QStringList pack = ModelIdRegistry::pack("portrait_retouch")->modelIds;
  QStringList releases;
  // The releases are expected for the whole pack in its order, not just for the models loaded
  // before skin_seg failed.
  for (const QString& id : pack) releases << QStringLiteral("release ") + id;
  EXPECT_EQ(engine.log.filter("release"), releases);
  EXPECT_TRUE(engine.log.contains("accel 0"));
  EXPECT_EQ(cpuFallbacksPersisted, 1);
  // All six models load again on the CPU, including those that had already loaded on the GPU.
  EXPECT_EQ(engine.loadsOf().filter("gpu=0").size(), 6);
  EXPECT_TRUE(manager->isPackLoaded("portrait_retouch"));
  EXPECT_EQ(manager->packRefCount("portrait_retouch"), 1);
}

TEST_F(ModelInitManagerTest, FailedEnsureGivesItsReferenceBackAndCanBeAskedAgain) {
  engine.loadFailures["lama_inpaint"] = {corruptLoadFailure("lama_inpaint")};
  EXPECT_TRUE(failureOf(manager->ensurePack("inpaint")).contains("cause=corrupt_model"));
  EXPECT_EQ(manager->packRefCount("inpaint"), 0);
  EXPECT_FALSE(manager->isPackLoaded("inpaint"));
  // The single failure was spent by the first attempt, so the same request now succeeds and holds
  // one reference.
  EXPECT_EQ(failureOf(manager->ensurePack("inpaint")), QString());
  EXPECT_EQ(manager->packRefCount("inpaint"), 1);
  EXPECT_TRUE(manager->isPackLoaded("inpaint"));

  EXPECT_EQ(failureOf(manager->resetLoadedState()), QString());
  EXPECT_FALSE(manager->isPackLoaded("inpaint"));
  EXPECT_EQ(manager->packRefCount("inpaint"), 0);
  EXPECT_EQ(engine.log.last(), "clear");
}

TEST(ModelInitDetailText, FormatsMegabytesAndUnknownTotals) {
  struct Case {
    DownloadProgress p;
    const char* text;
  };
  // The last two numbers are the total and the received bytes. A total of 0 is unknown, so the
  // given fraction 0.375 is used; with a known total the bytes decide, 126143693 / 336383181 =
  // 37.5%, even though the fraction says 0. Receiving 20 of 10 bytes is capped at 100.0%.
  const Case cases[] = {
      {{1, 0, 0.375, 0, 0}, "37.5% (0 MB / ?)"},
      {{2, 0, 0, 336383181, 126143693}, "37.5% (120.3 MB / 320.8 MB)"},
      {{1, 1, 1, 10, 20}, "100.0% (0.0 MB / 0.0 MB)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ModelInitManager::downloadDetailText(c.p), QString::fromUtf8(c.text));
}

}  // namespace
}  // namespace zv
