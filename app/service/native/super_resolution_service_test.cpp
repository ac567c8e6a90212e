// The super-resolution and inpaint services: the fixed model files, the
// progress fractions and the error marker, runs of two pages that overlap
// (each takes its own outcome), and the inpaint pack reference.
#include "service/native/inpaint_service.h"
#include "service/native/super_resolution_service.h"

#include "engine_call_waits.h"
#include "model/fake_model_engine.h"
#include "model/model_test_env.h"
#include "tool_output.h"
#include "service/model/model_init_manager.h"
#include "service/model/model_paths.h"
#include "service/native/engine_errors.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"

#include <QImage>

namespace zv {
namespace {

using model_testing::FakeModelEngine;

TEST(SuperResolutionServiceRules, ModelFilesFractionsAndTheMarker) {
  EXPECT_EQ(SuperResolutionService::relativeModelFile(2), QStringLiteral("real_esrgan/RealESRGAN_x2.onnx"));
  // Scales other than 2 fall back to the x4 file without an error here; refusing a factor is left
  // to the engine.
  for (int scale : {4, 3, 0}) {
    EXPECT_EQ(SuperResolutionService::relativeModelFile(scale), QStringLiteral("real_esrgan/RealESRGAN_x4.onnx"));
  }
  // Pairs of input and expected result: a fraction kept, a percentage divided, one above 100
  // clamped down to 1 and a negative one clamped up to 0.
  const std::pair<double, double> fractions[] = {{0.5, 0.5}, {45, 0.45}, {150, 1.0}, {-0.2, 0.0}};
  for (const auto& [in, out] : fractions) EXPECT_DOUBLE_EQ(SuperResolutionService::progressFraction(in), out) << in;

  try {
    SuperResolutionService::outcomeOf(QStringLiteral("__zv_super_resolution_error__\ndisk"));
    // Without this line the test would pass silently if outcomeOf returned normally.
    ADD_FAILURE() << "the marker did not throw";
  } catch (const EngineException& e) {
    EXPECT_EQ(e.message(), QStringLiteral("disk"));
  }
  // Near misses that must come back unchanged: the marker further inside the text, the marker
  // without its line break, and an ordinary completion text.
  for (const QString& plain : {QStringLiteral("x __zv_super_resolution_error__\ndisk"),
                               QStringLiteral("__zv_super_resolution_error__disk"),
                               QStringLiteral("Super resolution completed")}) {
    EXPECT_EQ(SuperResolutionService::outcomeOf(plain), plain);
  }
}

// Gives each test a bound engine, both model files in the installed folder and a small photo.
// installedDir() and tmp come from the base fixture, so the base SetUp runs first.
class SuperResolutionServiceTest : public model_testing::ModelTestEnv {
 protected:
  void SetUp() override {
    ModelTestEnv::SetUp();
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    for (const char* file : {"RealESRGAN_x2.onnx", "RealESRGAN_x4.onnx"}) {
      // Folder and file names match what relativeModelFile returns, so ensureModelLoaded can
      // resolve them here.
      ASSERT_TRUE(model_testing::writeFile(installedDir() + QStringLiteral("/real_esrgan/") + QLatin1String(file),
                                           model_testing::onnxModel(QLatin1String(file))));
    }
    photo_ = tmp.filePath(QStringLiteral("small.png"));
    // The size is small and known so that results can be computed: four times 40 x 30 is 160 x
    // 120.
    QImage img(40, 30, QImage::Format_RGB888);
    img.fill(QColor(200, 40, 10));
    ASSERT_TRUE(img.save(photo_));
  }
  // Path of the PNG written in SetUp, used as the input by the tests.
  QString photo_;
};

TEST_F(SuperResolutionServiceTest, OverlappingRunsEachTakeTheirOwnOutcome) {
  SuperResolutionService service;
  // Only the file for scale 4 is loaded. The second run asks for 3 and is expected to be refused
  // for its factor.
  testing_engine::await(service.ensureModelLoaded(4));
  QStringList messages;
  const QString good = tmp.filePath(QStringLiteral("big.png"));
  // Started in one turn: the failing run's marker cannot reach the other.
  QFuture<QString> first = service.superResolveImage(
      photo_, [&](double f, const QString& m) { messages << QStringLiteral("%1 %2").arg(f, 0, 'f', 2).arg(m); }, good, 4);
  // The empty callback means no progress watcher is made, and the outcome must still arrive.
  QFuture<QString> second = service.superResolveImage(photo_, {}, tmp.filePath(QStringLiteral("no.png")), 3);
  EXPECT_EQ(testing_engine::await(first), QStringLiteral("Super resolution completed"));
  EXPECT_EQ(testing_engine::engineError(second), QStringLiteral("不支持的放大倍数: 3，仅支持 2 或 4"));
  EXPECT_EQ(QImage(good).size(), QSize(160, 120));
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_EQ(messages.first(), QStringLiteral("0.02 正在读取图片"));
  EXPECT_EQ(messages.last(), QStringLiteral("1.00 完成"));
  EXPECT_EQ(testing_engine::await(service.releaseEngine()), QStringLiteral("已释放超分模型"));
}

TEST_F(SuperResolutionServiceTest, TheInpaintPackIsHeldOnceAndGivenBackOnce) {
  FakeModelEngine engine;
  ModelInitHooks hooks;
  // The hooks do nothing and prefer no GPU, so the engine log holds only what the manager asks of
  // the fake engine.
  hooks.track = [](const QString&, const QString&, const TrackOptions&) {};
  hooks.flushInferReports = [](bool) {};
  hooks.gpuPreferredForLoad = [] { return false; };
  hooks.persistAutoCpuFallbackIfUnset = [] {};
  ModelInitManager manager(engine, std::move(hooks));
  InpaintService service(&manager);
  // Releasing before any load answers that nothing is loaded and must not reach the engine, as the
  // empty log shows.
  EXPECT_EQ(testing_engine::await(service.releaseEngine()), QStringLiteral("涂抹消除模型未加载"));
  EXPECT_TRUE(engine.log.filter(QStringLiteral("release")).isEmpty());
  testing_engine::await(service.ensureModelLoaded());
  testing_engine::await(service.ensureModelLoaded());
  EXPECT_EQ(manager.packRefCount(QStringLiteral("inpaint")), 1) << "a held reference on a loaded pack is kept";
  // packHeld is a static call, not tied to this service object. The release below gives the hold
  // back before the test ends.
  EXPECT_TRUE(InpaintService::packHeld());
  EXPECT_EQ(testing_engine::await(service.releaseEngine()), QStringLiteral("已释放涂抹消除模型"));
  // Compares the whole filtered list, so a second release in the log would fail the test as well.
  EXPECT_EQ(engine.log.filter(QStringLiteral("release")), QStringList{QStringLiteral("release lama_inpaint")});
  EXPECT_EQ(testing_engine::await(service.releaseEngine()), QStringLiteral("涂抹消除模型未加载"));
}

// The inpaint calls through the bridge on the stand-in that fills with grey.
TEST_F(SuperResolutionServiceTest, InpaintCallsReachTheEngineWithTheirFixedQuality) {
  testing_engine::await(loadModel(QStringLiteral("lama_inpaint"),
                                  model_testing::onnxModelsDir() + QStringLiteral("/lama_grey.onnx"), QString()));
  InpaintService service;
  zv::bridge::InpaintStroke dab;
  // Points are flat x, y values: this single point lies at the centre of the 40 x 30 photo.
  dab.points = {20.f, 15.f};
  dab.brushRadius = 6.f;
  const QByteArray packed = testing_engine::await(service.inpaintPreview(photo_, {dab}));
  // Eight leading bytes, then four bytes per pixel: 8 + 4 * 1200 = 4808. It is asserted because
  // the next line indexes into the buffer.
  ASSERT_EQ(packed.size(), 8 + 4 * 40 * 30);
  // Pixel (20, 15) is number 620, so its first byte is at 8 + 2480 = 2488. The photo's colour has
  // no channel of 128, so this value shows that the dab was filled.
  EXPECT_EQ(quint8(packed[8 + (15 * 40 + 20) * 4]), 128);
  const QString out = tmp.filePath(QStringLiteral("filled.jpg"));
  EXPECT_EQ(testing_engine::await(service.inpaintImage(photo_, out, {dab})), QStringLiteral("Inpaint completed"));
  // identify prints quality, width and height, so the fixed quality of 98 is read back from the
  // written file.
  EXPECT_EQ(testing_support::toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q %w %h"), out}),
            QStringLiteral("98 40 30"));
  EXPECT_EQ(testing_engine::engineError(service.inpaintPreview(photo_, {})),
            QStringLiteral("未提供任何笔触，请先涂抹需要修复的区域"));
  const QString saved = tmp.filePath(QStringLiteral("saved.jpg"));
  // 16 bytes are exactly 2 x 2 pixels of four bytes each.
  EXPECT_EQ(testing_engine::await(service.savePreviewRgba(QByteArray(16, char(200)), 2, 2, saved)),
            QStringLiteral("Saved"));
  EXPECT_EQ(testing_support::toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q %w %h"), saved}),
            QStringLiteral("98 2 2"));
  // The model was loaded into the process-wide engine, so it is released here rather than left for
  // later tests.
  testing_engine::await(releaseDeferredModel(QStringLiteral("lama_inpaint")));
}

}  // namespace
}  // namespace zv
