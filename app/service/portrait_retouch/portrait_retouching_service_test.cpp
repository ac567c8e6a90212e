// The retouch service from the application's side, through the real engine
// library: preview sessions, thumbnails, cache trimming and the wait for the
// retouch model pack.
#include "service/portrait_retouch/portrait_retouching_service.h"

#include "service/errors/error_format.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTest>
#include <QtEndian>

#include "engine_call_waits.h"
#include "preview_engine_models.h"
#include "exif_jpeg.h"
#include "model/fake_model_engine.h"
#include "model/model_test_env.h"
#include "service/model/model_init_manager.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"

namespace zv {
namespace {

using testing_engine::await;
using testing_engine::engineError;

// Each call wipes the directory, so files of an earlier run cannot satisfy an existence check. Two
// directories needed at the same time must have different names.
QString outDir(const QString& name) {
  const QString dir = QStringLiteral(ZV_TEST_TMP_DIR) + QStringLiteral("/portrait_retouching_service/") + name;
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  return dir;
}

// A flat-coloured JPEG of w × h whose EXIF says `orientation`.
QString writeJpeg(const QString& path, int w, int h, int orientation = 1) {
  QImage image(w, h, QImage::Format_RGB888);
  image.fill(QColor(90, 140, 200));
  QFile f(path);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(testing_support::jpegWithOrientation(image, orientation, 85));
  return path;
}

// Reads the block's header, width then height as little-endian 32-bit numbers, and checks that
// four bytes per pixel follow: 64 × 48 needs 8 + 12288 = 12296 bytes. A block too short for the
// header gives an invalid QSize, which equals none of the expected sizes.
QSize blockSize(const PrPreviewBlock& block) {
  if (block.size() < 8) return {};
  const quint32 w = qFromLittleEndian<quint32>(block.constData());
  const quint32 h = qFromLittleEndian<quint32>(block.constData() + 4);
  EXPECT_EQ(block.size(), 8 + 4 * qsizetype(w) * h);
  return QSize(int(w), int(h));
}

// Models are loaded once for the suite. The service is built without a manager, so its calls skip
// the pack wait.
class PortraitRetouchingServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing_support::loadPreviewEngineModels(); }
  static void TearDownTestSuite() { testing_support::releasePreviewEngineModels(); }
  // Sessions live in the engine library and outlast the service object, so those left by an
  // earlier test are closed first.
  void SetUp() override { await(service.releaseAllPreviewSessions()); }

  PortraitRetouchingService service;
};

TEST_F(PortraitRetouchingServiceTest, PreviewSessionRoundTrip) {
  const QString dir = outDir(QStringLiteral("round_trip"));
  // Orientation 6 is a quarter turn, so the stored 6000 × 4000 is shown as 4000 × 6000. Bringing
  // the long side to 2000 gives 4000 * 2000 / 6000 = 1333.3, cut to 1333.
  const QString photo = writeJpeg(dir + QStringLiteral("/portrait.jpg"), 6000, 4000, 6);
  const PrPreviewBlock first = await(service.initPreviewSession(77, photo));
  EXPECT_EQ(blockSize(first), QSize(1333, 2000));

  bridge::PortraitRetouchParams brighter;
  brighter.exposure = 1.0f;
  const PrPreviewBlock rendered = await(service.updatePreview(77, brighter));
  EXPECT_EQ(blockSize(rendered), QSize(1333, 2000));
  // Skips the 8 header bytes and compares the third byte of pixel 1000, which lies in the first
  // row of 1333. The photo has one flat colour, so one pixel is enough. The uchar casts matter:
  // where char is signed, bytes above 127 would compare as negative.
  EXPECT_GT(uchar(rendered[8 + 4 * 1000 + 2]), uchar(first[8 + 4 * 1000 + 2]));

  const QString cache = dir + QStringLiteral("/cache");
  EXPECT_EQ(await(service.savePreviewThumbnail(cache, 77)), cache + QStringLiteral("/77_thumb_full.jpg"));
  // 1333 * 300 / 2000 is 199.95, and the expected 199 shows that the engine cuts the fraction
  // instead of rounding.
  EXPECT_EQ(QImageReader(cache + QStringLiteral("/77_thumb_full.jpg")).size(), QSize(199, 300));
  EXPECT_EQ(QImageReader(cache + QStringLiteral("/77_preview_full.jpg")).size(), QSize(1333, 2000));

  await(service.releasePreviewSession(77));
  await(service.releasePreviewSession(77));  // nothing open: still fine
  const QString gone = QStringLiteral("预览会话不存在: 77");
  EXPECT_EQ(engineError(service.updatePreview(77, brighter)), gone);
  EXPECT_EQ(engineError(service.savePreviewThumbnail(cache, 77)), gone);
}

TEST_F(PortraitRetouchingServiceTest, BadPhotosGiveTheEngineTexts) {
  const QString dir = outDir(QStringLiteral("bad"));
  const QString missing = dir + QStringLiteral("/missing.jpg");
  const QString gone = engineError(service.initPreviewSession(5, missing));
  // Only the beginning is compared, since the system's own wording of the cause follows the path.
  EXPECT_TRUE(gone.startsWith(QStringLiteral("无法读取图像 ") + missing));
  // The user reads the system's cause in Chinese, not its own words.
  EXPECT_EQ(formatUserErrorText(gone), QStringLiteral("无法读取图像 missing.jpg：文件不存在"));
  const QString text = dir + QStringLiteral("/notes.jpg");
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture");
  // Closing flushes the buffered text; without it the engine could find an empty file.
  f.close();
  EXPECT_TRUE(engineError(service.initPreviewSession(5, text)).startsWith(QStringLiteral("无法加载图像 ") + text));
}

TEST_F(PortraitRetouchingServiceTest, SessionsOpenWithAnalysisSoTheGeneratorAndDetectorMustBeLoaded) {
  const QString photo = writeJpeg(outDir(QStringLiteral("analysis")) + QStringLiteral("/p.jpg"), 64, 48);
  // SetUp does not load models again, so a test that runs after this one in the suite finds the
  // models as this one leaves them.
  await(clearBasicModels());  // the basic and the deferred models
  // The generator is asked for before the detector, so its absence is reported first; the
  // detector's message appears only once the generator is loaded.
  EXPECT_EQ(engineError(service.initPreviewSession(12, photo)), QStringLiteral("portrait_generator 未加载"));
  await(loadModel(QStringLiteral("portrait_generator"),
                  model_testing::onnxModelsDir() + QStringLiteral("/double.onnx"), QString()));
  EXPECT_EQ(engineError(service.initPreviewSession(12, photo)), QStringLiteral("人脸检测模型未加载"));
  await(loadModel(QStringLiteral("face_detection"),
                  model_testing::onnxModelsDir() + QStringLiteral("/face_detection.onnx"), QString()));
  // A photo already below the 2000 limit keeps its size and is not enlarged.
  EXPECT_EQ(blockSize(await(service.initPreviewSession(12, photo))), QSize(64, 48));
}

TEST_F(PortraitRetouchingServiceTest, CacheTrimKeepsFiveHundredMebibytes) {
  const QString cache = outDir(QStringLiteral("trim"));
  // Sparse files: sizes without the disk space.
  auto sized = [&](const QString& name, qint64 bytes, int minutesAgo) {
    QFile f(cache + QLatin1Char('/') + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_TRUE(f.resize(bytes));
    // Set after the resize, which would otherwise renew the modification time. The trim goes by
    // age, so these times decide which file is removed first.
    EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime));
  };
  // 250 MiB: two such files add up to 524288000 bytes, the whole budget.
  const qint64 half = 262144000;
  sized(QStringLiteral("1_preview_full.jpg"), half, 30);
  sized(QStringLiteral("2_preview_full.jpg"), half, 20);
  await(service.cleanupDiskCache(cache));  // exactly the budget
  EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral("/1_preview_full.jpg")));
  // One byte over the budget. Removing the oldest file, 30 minutes old, leaves 262144001 bytes, so
  // the other two stay.
  sized(QStringLiteral("3_thumb_full.jpg"), 1, 10);
  await(service.cleanupDiskCache(cache));
  EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/1_preview_full.jpg")));
  EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral("/2_preview_full.jpg")));
  EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral("/3_thumb_full.jpg")));
}

// Model loads go to a fake engine that can fail or hold them, while preview calls still reach the
// real library. That lets a test tell a call stopped at the pack wait from one that the engine
// answered.
class RetouchPackWaitTest : public model_testing::ModelTestEnv {
 protected:
  static void SetUpTestSuite() {
    // The library is bound once per process, and another suite may have done it already.
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  }
  void SetUp() override {
    ModelTestEnv::SetUp();
    ModelInitHooks hooks;  // nothing tracked, GPU preferred
    manager = std::make_unique<ModelInitManager>(engine, std::move(hooks));
    service = std::make_unique<PortraitRetouchingService>(manager.get());
  }
  // The order of these members matters: they are destroyed in reverse, so the service goes before
  // the manager it points to, and the manager before its engine.
  model_testing::FakeModelEngine engine;
  std::unique_ptr<ModelInitManager> manager;
  std::unique_ptr<PortraitRetouchingService> service;
};

// savePreviewThumbnail does not wait for the pack, so it can ask the engine directly whether
// session 31 was opened; the missing-session error proves that the failed load kept the opening
// away.
TEST_F(RetouchPackWaitTest, PreviewCallsWaitForThePackAndFailWithIt) {
  const QString photo = writeJpeg(outDir(QStringLiteral("pack")) + QStringLiteral("/p.jpg"), 64, 48);
  engine.loadFailures[QStringLiteral("portrait_generator")] = {model_testing::corruptLoadFailure("portrait_generator")};
  const QString failure = model_testing::failureOf(service->initPreviewSession(31, photo));
  EXPECT_FALSE(failure.isEmpty());
  EXPECT_TRUE(failure.contains(QStringLiteral("portrait_generator"))) << failure.toStdString();
  // Nothing reached the engine.
  EXPECT_EQ(engineError(service->savePreviewThumbnail(outDir(QStringLiteral("pack_cache")), 31)),
            QStringLiteral("预览会话不存在: 31"));
  // ASSERT, because calling first() on an empty list is not allowed.
  ASSERT_FALSE(engine.loadsOf().isEmpty());
  EXPECT_TRUE(engine.loadsOf().first().startsWith(QStringLiteral("load portrait_generator ")));

  // While the pack loads, the call waits; then it reaches the engine, which
  // has no session 31.
  engine.holdLoads = true;
  // The earlier failure is not final: this call makes the manager load the pack again.
  const QFuture<PrPreviewBlock> update = service->updatePreview(31, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.heldCount() == 1; }));
  // Gives a continuation that did not wait the chance to run, so the check below would catch it.
  testing_support::processPendingEvents();
  EXPECT_FALSE(update.isFinished());
  // Switched off before the release, so that loads following the held one are not held as well.
  engine.holdLoads = false;
  engine.releaseHeld();
  // This error comes from the engine itself, which shows that the call got past the wait.
  EXPECT_EQ(engineError(update), QStringLiteral("预览会话不存在: 31"));
  EXPECT_TRUE(manager->isPackLoaded(QStringLiteral("portrait_retouch")));
}

}  // namespace
}  // namespace zv
