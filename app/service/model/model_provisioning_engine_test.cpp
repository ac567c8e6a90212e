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
#include "service/native/text_recognition_service.h"
#include "service/model/model_id_registry.h"
#include "utils/person_name_extractor/person_name_extractor.h"
#include "online_service/online_service_stand_in.h"

#include <QFont>
#include <QImage>
#include <QPainter>

namespace zv {
namespace {

using model_testing::failureOf;
using model_testing::onnxModel;
using model_testing::waitFor;

// Drives a ModelInitManager over the real engine. The engine is shared by the whole process, so
// each test starts and ends by clearing its basic models, while the tracked events are collected
// afresh in each fixture object.
class ModelProvisioningEngineTest : public model_testing::ModelTestEnv {
 protected:
  static void SetUpTestSuite() {
    // The binding outlives a suite, so it is made only when no earlier suite in the process has
    // done it.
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
    // The engine is emptied before the base class takes down its environment. The outcome is not
    // checked here; SetUp checks it for the next test.
    failureOf(clearBasicModels());
    ModelTestEnv::TearDown();
  }

  ModelInitHooks hooks() {
    ModelInitHooks h;
    // The hook keeps a pointer to the fixture, so a manager given these hooks must not outlive the
    // test. An event with a result is stored as one string, such as "model_mgr_load_finish
    // result=1".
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
  // Every startup file gets the same small model, served under its own sub-folder and name, so the
  // downloads differ only in their paths.
  for (const ModelGroup& g : Models::startupGroups()) {
    for (const QString& f : g.files) server.serve(g.subFolder + QLatin1Char('/') + f, model);
  }
  ModelInitManager manager(NativeModelEngine::instance(), hooks());
  QList<double> fractions;
  QStringList details;
  // The callback writes to the two local lists by reference, so it may run only while this test
  // body does.
  const QFuture<void> prepared = manager.prepareAll(
      [&](double f, const QString& d) {
        fractions << f;
        details << d;
      },
      {}, {});
  ASSERT_TRUE(waitFor(prepared, 120000));
  EXPECT_EQ(failureOf(prepared), QString());
  EXPECT_TRUE(manager.modelsReady());
  // The whole list is compared, so a second download round, or a load that starts before the
  // download has finished, fails here too.
  EXPECT_EQ(events, (QStringList{"model_mgr_download_start", "model_mgr_download_finish result=1",
                                 "model_mgr_load_start", "model_mgr_load_finish result=1"}));
  ASSERT_FALSE(fractions.isEmpty());
  EXPECT_EQ(fractions.last(), 1.0);
  EXPECT_TRUE(details.last().startsWith(QStringLiteral("100.0% (")));
  // A downloaded file counts only with a positive record equal to its length, so an empty map also
  // shows that the sizes were recorded, not just that the files were saved.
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
  // Set after the loop, so this path gives the script text instead of the model while the other
  // files stay loadable.
  server.serve(QStringLiteral("u2net/u2net_human_seg_fp16.onnx"), QByteArray("#!/bin/sh\necho run\n"));
  ModelInitManager manager(NativeModelEngine::instance(), hooks());
  const QFuture<void> prepared = manager.prepareAll({}, {}, {});
  ASSERT_TRUE(waitFor(prepared, 120000));
  const QString failure = failureOf(prepared);
  // The download itself goes through; the failure comes from the load, and its text names the
  // cause and the model.
  EXPECT_TRUE(failure.contains(QStringLiteral("AI_ENGINE_MODEL_LOAD_FAILED:cause=corrupt_model:model=saliency")))
      << failure.toStdString();
  EXPECT_FALSE(QFileInfo(downloaded(QStringLiteral("u2net/u2net_human_seg_fp16.onnx"))).isExecutable());
  EXPECT_FALSE(manager.modelsReady());
}

// What the running program gets from the stand-in: the real text models
// under the catalogue's names, loaded by the "ocr" pack, read a name card,
// and the name goes through the same extraction as the naming screen's.
TEST_F(ModelProvisioningEngineTest, TheStandInsTextModelsNameThePersonOnACard) {
  // The dictionary file serves as the sign that the package is there. Without it the test is
  // skipped rather than failed.
  if (!QFileInfo::exists(standin::defaultOcrModelsDir() + QStringLiteral("/assets/ppocr_keys_v1.txt"))) {
    GTEST_SKIP() << "the text-recognition model package was not downloaded by the set-up (offline?)";
  }
  standin::OnlineServiceStandIn service;
  ASSERT_TRUE(service.start(0));
  QString error, note;
  ASSERT_TRUE(service.serveModelFiles(standin::defaultModelCacheDir(), &error, standin::defaultOcrModelsDir(), &note))
      << error.toStdString();
  ASSERT_TRUE(service.servesRealOcr()) << note.toStdString();
  // Must come before prepareAll, so that the files are fetched from this service. The address is
  // read after the start because no fixed port was given.
  MyStrings::setDnHost(service.baseUrl());

  ModelInitManager manager(NativeModelEngine::instance(), hooks());
  const QFuture<void> prepared = manager.prepareAll({}, {}, {});
  ASSERT_TRUE(waitFor(prepared, 300000));
  ASSERT_EQ(failureOf(prepared), QString());
  // The recognition model the program downloaded is the real one with its
  // dictionary, not the small stand-in model.
  EXPECT_GT(QFileInfo(downloaded(QString::fromLatin1(ModelIdRegistry::kOcrMobileRecogniser))).size(), 1000000);
  // The pack is asked for twice: the first call is waited for, and the second gives the outcome to
  // check.
  ASSERT_TRUE(waitFor(manager.ensurePack(QStringLiteral("ocr")), 120000));
  ASSERT_EQ(failureOf(manager.ensurePack(QStringLiteral("ocr"))), QString());

  QImage card(900, 260, QImage::Format_RGB888);
  card.fill(QColor(246, 244, 236));
  {
    // The inner block ends the painter before the card is saved. The point given to drawText is
    // the left end of the baseline, so two glyphs of about 64 pixels run from x = 120 to about
    // 248, well inside the 900 by 260 card.
    QPainter p(&card);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(64);
    p.setFont(font);
    p.setPen(QColor(25, 25, 30));
    p.drawText(120, 160, QStringLiteral("张伟"));
  }
  const QString cardPath = tmp.filePath(QStringLiteral("card.png"));
  ASSERT_TRUE(card.save(cardPath));
  TextRecognitionService text;
  const QFuture<QStringList> read = text.ocrDetect(cardPath);
  ASSERT_TRUE(waitFor(read, 120000));
  const QStringList lines = read.result();
  EXPECT_EQ(lines, QStringList{QStringLiteral("张伟")});

  PersonNameExtractor extractor;
  // The first supplier gives one surname on each line, among them the one on the card, so the test
  // needs no list file.
  extractor.initialize([] { return QStringLiteral("张\n王\n李"); }, [] { return QString(); });
  // The callback holds text by reference, so the service must live until the wait below has ended.
  const QFuture<ExtractedName> named = extractor.extractPersonName(
      lines, [&text](const QStringList& l) { return text.chineseNerExtractPersonNames(l); });
  ASSERT_TRUE(waitFor(named, 60000));
  EXPECT_EQ(named.result().name, std::optional<QString>(QStringLiteral("张伟")));
}

}  // namespace
}  // namespace zv
