// The system and model operations from the application's side, against the
// real engine library built beside the program.
#include "system_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTest>

#include "engine_call.h"
#include "engine_errors.h"
#include "engine_lib.h"
#include "engine_call_waits.h"
#include "model/model_test_env.h"

namespace {

using zv::testing_engine::await;
using zv::testing_engine::engineError;

QString modelsDir() { return zv::model_testing::onnxModelsDir(); }

// Binds the engine once for the whole suite and clears the basic models after each test. A test
// that loads OCR releases it itself.
class SystemOperationsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  }
  void TearDown() override { await(clearBasicModels()); }
};

TEST_F(SystemOperationsTest, InitSystemAnswersOnceThenSkips) {
  const QString first = await(initSystem());
  // Both answers are accepted, because another test in the same process may already have
  // initialised the engine. Only the second call has a single right answer.
  EXPECT_TRUE(first == QStringLiteral("System initialized") || first == QStringLiteral("System already initialized"));
  EXPECT_EQ(await(initSystem()), QStringLiteral("System already initialized"));
}

TEST_F(SystemOperationsTest, ModelListsComeInLoadOrder) {
  const QStringList basic = await(getBasicModelIds());
  // The size is asserted first, since first() and last() need a list that is not empty.
  ASSERT_EQ(basic.size(), 9);
  EXPECT_EQ(basic.first(), QStringLiteral("face_detection"));
  EXPECT_EQ(basic.last(), QStringLiteral("eye_classifier"));
  const QStringList deferred = await(getDeferredModelIds());
  ASSERT_EQ(deferred.size(), 10);
  EXPECT_EQ(deferred.first(), QStringLiteral("ocr"));
  EXPECT_EQ(deferred.last(), QStringLiteral("lama_inpaint"));
}

TEST_F(SystemOperationsTest, MissingBundleStillSucceedsAndHoldsNothing) {
  // A failure here would be thrown out of await and fail the test, so returning normally is the
  // check that a missing bundle is tolerated.
  await(initEmbeddedBundle(QStringLiteral("/nonexistent/zvai.bin"), QString()));
  EXPECT_FALSE(await(embeddedModelExists(QStringLiteral("antelopev2/scrfd_10g_bnkps_fp16.onnx"))));
  // The same entry written with a backslash, so both separators are covered.
  EXPECT_FALSE(await(embeddedModelExists(QStringLiteral("antelopev2\\scrfd_10g_bnkps_fp16.onnx"))));
}

TEST_F(SystemOperationsTest, LoadModelSucceedsOrCarriesTheTaggedText) {
  // Acceleration is switched off before the load so that the check below has a known answer.
  await(configureOnnxAcceleration(false));
  // The id has spaces around it, and the load must still succeed.
  await(loadModel(QStringLiteral(" face_detection "), modelsDir() + QStringLiteral("/double.onnx"), QString()));
  EXPECT_FALSE(await(onnxGpuAccelerationActive()));

  const QString missing = engineError(loadModel(QStringLiteral("saliency"), QStringLiteral("/no/such.onnx"), QString()));
  // Start and end are checked separately, which leaves the wording between the tag and the detail
  // free to change.
  EXPECT_TRUE(missing.startsWith(QStringLiteral("[AI_ENGINE_MODEL_LOAD_FAILED:cause=missing_file:model=saliency] ")))
      << missing.toStdString();
  EXPECT_TRUE(missing.endsWith(QStringLiteral("|detail=模型文件不存在: /no/such.onnx")));

  const QString corrupt =
      engineError(loadModel(QStringLiteral("saliency"), modelsDir() + QStringLiteral("/corrupt.onnx"), QString()));
  EXPECT_TRUE(corrupt.startsWith(QStringLiteral("[AI_ENGINE_MODEL_LOAD_FAILED:cause=corrupt_model:model=saliency]")))
      << corrupt.toStdString();

  await(releaseDeferredModel(QStringLiteral("face_detection")));  // a basic id: ignored
  await(trimMemory());
}

// The wrapper takes the classifier first and sends the engine's order: with
// any other order the recogniser slots would get a model without its
// character table and the load would fail.
TEST_F(SystemOperationsTest, LoadOcrSendsPathsInTheEngineOrder) {
  const QString det = modelsDir() + QStringLiteral("/double.onnx");
  const QString rec = modelsDir() + QStringLiteral("/ocr_rec.onnx");
  // Only the third and fifth arguments, the two recognisers, get the recogniser file. The
  // classifier and both detectors share the other model, so a recogniser path sent to the wrong
  // slot shows up as a failed load.
  await(loadOcr(det, det, rec, det, rec));
  await(loadOcr(QStringLiteral("/x"), QStringLiteral("/x"), QStringLiteral("/x"), QStringLiteral("/x"),
                QStringLiteral("/x")));  // loaded: skipped without reading files
  // The release has to come before the next load: while OCR is loaded, paths are not read and the
  // missing file would go unnoticed.
  await(releaseDeferredModel(QStringLiteral("ocr")));

  // The fourth argument is the server detector, so the error must name that path and the detection
  // model.
  const QString missing = engineError(loadOcr(det, det, rec, QStringLiteral("/no/det.onnx"), rec));
  EXPECT_TRUE(missing.contains(QStringLiteral("cause=missing_file:model=ocr")));
  EXPECT_TRUE(missing.endsWith(QStringLiteral("|detail=OCR 检测模型不存在: /no/det.onnx"))) << missing.toStdString();
}

TEST_F(SystemOperationsTest, DrainingTwiceGivesAnEmptySecondList) {
  // The first list is ignored, since earlier work in the process may have left reports. It only
  // empties the store for the next line.
  await(drainOnnxGpuInferFailReports());
  EXPECT_TRUE(await(drainOnnxGpuInferFailReports()).isEmpty());
}

}  // namespace

// A typed call derived from the operation list reaches the engine's work.
TEST_F(SystemOperationsTest, ToneEqualizerGainsComeBackThroughTheBridge) {
  const std::optional<std::vector<float>> neutral = await(engineCall<EngineOp::solve_tone_equalizer_gains>(0.0f, 0.0f));
  // Presence and size are asserted before use, because reading an empty optional is undefined.
  ASSERT_TRUE(neutral.has_value());
  ASSERT_EQ(neutral->size(), 8u);
  for (float g : *neutral) EXPECT_TRUE(std::isfinite(g));
  const std::optional<std::vector<float>> lifted = await(engineCall<EngineOp::solve_tone_equalizer_gains>(1.0f, 0.0f));
  ASSERT_TRUE(lifted.has_value());
  ASSERT_EQ(lifted->size(), 8u);
  // Compares the vectors element by element, so one differing gain is enough. Equal results would
  // suggest that the first argument did not reach the solver.
  EXPECT_NE(*lifted, *neutral);
}
