// Model provisioning against the real engine library: files missing at
// start are fetched from a loopback download host, then loaded by the
// engine's ONNX runtime; feature packs load and release there too.
#include "service/model/model_init_manager.h"

#include "service/model/model_catalogue.h"
#include "service/model/model_paths.h"
#include "service/model/native_model_engine.h"
#include "model/model_test_env.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"

namespace zv {
namespace {

using model_testing::failureOf;
using model_testing::onnxModel;
using model_testing::waitFor;

class ModelProvisioningEngineTest : public model_testing::ModelTestEnv {
 protected:
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) {
      const QFuture<void> bound = initEngineLib(QStringLiteral(ZV_BIN_DIR));
      ASSERT_TRUE(waitFor(bound, 60000));
    }
  }
  void SetUp() override {
    ModelTestEnv::SetUp();
    ASSERT_EQ(failureOf(configureOnnxAcceleration(false)), QString());
    ASSERT_EQ(failureOf(clearBasicModels()), QString());
  }
  void TearDown() override {
    failureOf(clearBasicModels());
    ModelTestEnv::TearDown();
  }

  ModelInitHooks hooks() {
    ModelInitHooks h;
    h.track = [this](const QString& event, const QString&, const TrackOptions& o) {
      events << event + (o.result ? QStringLiteral(" result=%1").arg(*o.result) : QString());
    };
    h.flushInferReports = [](bool) {};
    h.gpuPreferredForLoad = [] { return false; };
    h.persistAutoCpuFallbackIfUnset = [] {};
    h.downloader = ModelDownloader({5000, 5000});
    return h;
  }

  QStringList events;
};

TEST_F(ModelProvisioningEngineTest, MissingStartupFilesDownloadAndTheEngineLoadsThem) {
  const QByteArray model = onnxModel(QStringLiteral("double.onnx"));
  for (const ModelGroup& g : Models::startupGroups()) {
    for (const QString& f : g.files) server.serve(g.subFolder + QLatin1Char('/') + f, model);
  }
  ModelInitManager manager(NativeModelEngine::instance(), hooks());
  QList<double> fractions;
  QStringList details;
  const QFuture<void> prepared = manager.prepareAll(
      [&](double f, const QString& d) {
        fractions << f;
        details << d;
      },
      {}, {});
  ASSERT_TRUE(waitFor(prepared, 120000));
  EXPECT_EQ(failureOf(prepared), QString());
  EXPECT_TRUE(manager.modelsReady());
  EXPECT_EQ(events, (QStringList{"model_mgr_download_start", "model_mgr_download_finish result=1",
                                 "model_mgr_load_start", "model_mgr_load_finish result=1"}));
  ASSERT_FALSE(fractions.isEmpty());
  EXPECT_EQ(fractions.last(), 1.0);
  EXPECT_TRUE(details.last().startsWith(QStringLiteral("100.0% (")));
  for (const ModelGroup& g : Models::startupGroups()) {
    EXPECT_TRUE(model_testing::resultOf(ModelPaths::checkModelFiles(g.addresses(), g.subFolder)).isEmpty())
        << g.subFolder.toStdString();
  }

  // Packs load the downloaded files in the engine and release them again.
  EXPECT_EQ(failureOf(manager.ensurePack(QStringLiteral("inpaint"))), QString());
  EXPECT_EQ(failureOf(manager.ensurePack(QStringLiteral("live_portrait"))), QString());
  EXPECT_TRUE(manager.isPackLoaded(QStringLiteral("live_portrait")));
  EXPECT_EQ(failureOf(manager.releasePack(QStringLiteral("inpaint"))), QString());
  EXPECT_FALSE(manager.isPackLoaded(QStringLiteral("inpaint")));
}

// A downloaded file is only data for the runtime: bytes that are no model
// fail the load with the engine's tag and are never run.
TEST_F(ModelProvisioningEngineTest, DownloadedBytesThatAreNoModelFailTheLoad) {
  const QByteArray model = onnxModel(QStringLiteral("double.onnx"));
  for (const ModelGroup& g : Models::startupGroups()) {
    for (const QString& f : g.files) server.serve(g.subFolder + QLatin1Char('/') + f, model);
  }
  server.serve(QStringLiteral("u2net/u2net_human_seg_fp16.onnx"), QByteArray("#!/bin/sh\necho run\n"));
  ModelInitManager manager(NativeModelEngine::instance(), hooks());
  const QFuture<void> prepared = manager.prepareAll({}, {}, {});
  ASSERT_TRUE(waitFor(prepared, 120000));
  const QString failure = failureOf(prepared);
  EXPECT_TRUE(failure.contains(QStringLiteral("AI_ENGINE_MODEL_LOAD_FAILED:cause=corrupt_model:model=saliency")))
      << failure.toStdString();
  EXPECT_FALSE(QFileInfo(downloaded(QStringLiteral("u2net/u2net_human_seg_fp16.onnx"))).isExecutable());
  EXPECT_FALSE(manager.modelsReady());
}

}  // namespace
}  // namespace zv
