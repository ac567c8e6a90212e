// The matting service: its shared load and warm-up, the batch texts, the
// memory-failure test, and the operations through the bridge against the
// real engine library and the f16 stand-in, with the written files read by
// the tools a photographer's lab uses.
#include "portrait_matting_service.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QPromise>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <vector>

#include "data/id_photo/id_photo_print_layout.h"
#include "engine_call_waits.h"
#include "engine_errors.h"
#include "engine_lib.h"
#include "model/model_test_env.h"
#include "system_operations.h"

namespace {

using zv::testing_engine::await;
using zv::testing_engine::engineError;

// ---- shared load and warm-up, with the engine faked ----

struct Started {
  // Each promise is kept in call order, so a test can count the starts and choose when each one
  // finishes or fails. Holding them also keeps the futures alive: a QPromise destroyed before
  // finish() cancels its future.
  std::vector<std::shared_ptr<QPromise<void>>> loads, warmups;
};

// Only the two protected hooks are replaced, so the sharing logic of the base class runs
// unchanged. The tests build a new fake for each call, which shows that the state is shared by the
// class and not by one object.
class FakeMattingService : public PortraitMattingService {
 public:
  explicit FakeMattingService(Started& s) : s_(s) {}

 protected:
  QFuture<void> loadModelInternal() override { return start(s_.loads); }
  QFuture<void> warmupInternal() override { return start(s_.warmups); }

 private:
  // Returns a future that is running but not finished; it stays so until the test calls finish()
  // on the recorded promise.
  static QFuture<void> start(std::vector<std::shared_ptr<QPromise<void>>>& list) {
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    list.push_back(p);
    return p->future();
  }
  // A reference, so that all the short-lived fakes of a test record into the fixture's one
  // Started.
  Started& s_;
};

// Waits with the event loop running, then lets waitForFinished rethrow what the future stored; a
// std::exception gives true, a normal finish false.
bool pmCallFailed(QFuture<void> f) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 5000));
  try {
    f.waitForFinished();
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

// The load and warm-up marks are static and outlive a test, so they are cleared on both sides; a
// load "done" by a fake would otherwise stay marked for later tests in the process.
class PortraitMattingServiceState : public ::testing::Test {
 protected:
  void SetUp() override { PortraitMattingService::resetForTesting(); }
  void TearDown() override { PortraitMattingService::resetForTesting(); }
  Started started;
};

TEST_F(PortraitMattingServiceState, ConcurrentCallersShareOneLoadAndAFailureStartsAfresh) {
  QFuture<void> a = FakeMattingService(started).ensureModelLoaded();
  QFuture<void> b = FakeMattingService(started).ensureModelLoaded();
  // Two callers, one start. The check is fatal because the following lines index loads[0].
  ASSERT_EQ(started.loads.size(), 1u);
  started.loads[0]->setException(std::make_exception_ptr(std::runtime_error("模型文件缺失")));
  // setException alone does not finish the future, and pmCallFailed waits for isFinished.
  started.loads[0]->finish();
  EXPECT_TRUE(pmCallFailed(a));
  EXPECT_TRUE(pmCallFailed(b));
  // The failed load must not be remembered: this call has to add a second promise.
  QFuture<void> c = FakeMattingService(started).ensureModelLoaded();
  ASSERT_EQ(started.loads.size(), 2u);
  started.loads[1]->finish();
  EXPECT_FALSE(pmCallFailed(c));
  // After a success the future comes back already finished and no third load is recorded.
  EXPECT_TRUE(FakeMattingService(started).ensureModelLoaded().isFinished());
  EXPECT_EQ(started.loads.size(), 2u);
}

TEST_F(PortraitMattingServiceState, OneWarmUpIsSharedAndMarksTheServiceWarm) {
  QFuture<void> a = FakeMattingService(started).warmupEngine();
  QFuture<void> b = FakeMattingService(started).warmupEngine();
  ASSERT_EQ(started.warmups.size(), 1u);
  // The mark must follow the end of the warm-up, not its start.
  EXPECT_FALSE(PortraitMattingService::warmedUp());
  started.warmups[0]->finish();
  EXPECT_FALSE(pmCallFailed(a));
  EXPECT_FALSE(pmCallFailed(b));
  // Read only after both futures have finished, so the mark is settled by now.
  EXPECT_TRUE(PortraitMattingService::warmedUp());
  EXPECT_TRUE(FakeMattingService(started).warmupEngine().isFinished());
  EXPECT_EQ(started.warmups.size(), 1u);
}

TEST(PortraitMattingBatchTexts, CountsMakeTheInfoBarAndTheSummary) {
  // The rows cover no failure, memory failures only, other failures only, and both. In the last, 2
  // and 3 add up to the 5 failures shown, with the 2 repeated in brackets.
  struct Case {
    int oom, other, ok;
    const char* text;
  } cases[] = {
      {0, 0, 7, "成功处理 7 张图片"},
      {2, 0, 5, "成功 5 张，2 张抠图失败：可用内存不足"},
      {0, 3, 5, "成功 5 张，3 张抠图失败"},
      {2, 3, 5, "成功 5 张，5 张抠图失败（2 张内存不足）"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PortraitMattingService::buildBatchInfoBarMessage(c.oom, c.other, c.ok), QString::fromUtf8(c.text));
  }
}

TEST(PortraitMattingBatchTexts, OnlyRealMemoryFailuresCountAsOutOfMemory) {
  // The second and third rows differ in the tag's cause, so the tag's shape alone must not decide.
  // "Out of Memory" needs a match that ignores case, and zoom_room holds "oom" twice without
  // counting.
  struct Case {
    const char* text;
    bool oom;
  } cases[] = {
      {"PORTRAIT_MATTING_INSUFFICIENT_MEMORY: size=8000x6000 peak_bytes=1 budget_bytes=0 available_bytes=0", true},
      {"[AI_ENGINE_INFERENCE_FAILED:cause=oom:model=portrait_matting] 内存不足|detail=x", true},
      {"[AI_ENGINE_INFERENCE_FAILED:cause=gpu_ep:model=portrait_matting] AI 加速异常|detail=x", false},
      {"DirectML: Out of Memory", true},
      {"memory allocation of 4096 bytes failed", true},
      {"无法打开图片 /photos/zoom_room.jpg: 没有那个文件或目录", false},
      {"人像抠图模型未加载", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PortraitMattingService::isOutOfMemoryText(QString::fromUtf8(c.text)), c.oom);
    // The same text carried by an exception must get the same answer as the bare text.
    EXPECT_EQ(PortraitMattingService::isOutOfMemoryFailure(EngineException(QString::fromUtf8(c.text))), c.oom);
  }
}

// ---- through the bridge ----

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  // waitForFinished also returns false when the program could not be started, so a missing tool
  // gives this marker too.
  if (!p.waitForFinished(60000)) return QStringLiteral("<timed out>");
  // Trimmed because the tools may end their output with a newline, which would break the exact
  // comparisons.
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class PortraitMattingServiceEngine : public zv::model_testing::ModelTestEnv {
 protected:
  static void SetUpTestSuite() {
    // The library binding lasts for the process, so a suite that ran earlier may already have made
    // it.
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  }
  void SetUp() override {
    ModelTestEnv::SetUp();
    // The service's marks and the model held by the engine are separate states; both are cleared
    // so that each test begins unloaded.
    PortraitMattingService::resetForTesting();
    await(PortraitMattingService().releaseEngine());
    // The small model is written under the name the service looks for, before any test asks for a
    // load.
    ASSERT_TRUE(zv::model_testing::writeFile(installed(QString::fromLatin1(PortraitMattingService::kModelFile)),
                                             zv::model_testing::onnxModel(QStringLiteral("birefnet_portrait_fp16.onnx"))));
    out_ = tmp.filePath(QStringLiteral("out"));
    QDir().mkpath(out_);
  }
  void TearDown() override {
    await(PortraitMattingService().releaseEngine());
    ModelTestEnv::TearDown();
  }
  // A red figure (the stand-in's subject) on blue.
  QString photo(const QString& name, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 255));
    QPainter p(&img);
    // The figure fills the middle third across and the lower three quarters. At 600 x 400 that is
    // x 200 to 399 and y 100 to 399, so (300, 300) is figure and (20, 20) is background.
    p.fillRect(w / 3, h / 4, w / 3, h * 3 / 4, QColor(255, 0, 0));
    p.end();
    const QString path = out_ + QLatin1Char('/') + name;
    EXPECT_TRUE(img.save(path, "JPG", 92));
    return path;
  }
  QString out_;
  PortraitMattingService service;
};

TEST_F(PortraitMattingServiceEngine, WarmsUpOnceAndAReleaseLetsTheNextCallsFail) {
  await(service.warmupEngine());
  EXPECT_TRUE(PortraitMattingService::warmedUp());
  EXPECT_EQ(await(service.releaseEngine()), QStringLiteral("已释放人像抠图模型"));
  EXPECT_FALSE(PortraitMattingService::warmedUp());
  // The preview does not load the model by itself; after a release it fails until a load or
  // warm-up has run.
  EXPECT_EQ(engineError(service.portraitMattingPreview(photo(QStringLiteral("r.jpg"), 64, 48), 0)),
            QStringLiteral("人像抠图模型未加载"));
  await(service.warmupEngine());  // loads, warms up and trims again
  EXPECT_TRUE(PortraitMattingService::warmedUp());
}

TEST_F(PortraitMattingServiceEngine, ThePreviewOfALargePhotoIsItsCutOutAtTwoThousandPixels) {
  await(service.ensureModelLoaded());
  const QByteArray packed = await(service.portraitMattingPreview(photo(QStringLiteral("big.jpg"), 6000, 4000), 0.3));
  ASSERT_GE(packed.size(), 8);
  // Reads a little-endian 32-bit number. The quint8 casts come first because a plain char may be
  // negative and would spread its sign into the upper bytes.
  const auto u32 = [&](int at) { return quint32(quint8(packed[at])) | quint32(quint8(packed[at + 1])) << 8 |
                                        quint32(quint8(packed[at + 2])) << 16 | quint32(quint8(packed[at + 3])) << 24; };
  EXPECT_EQ(u32(0), 2000u);
  // 4000 x 2000 / 6000 is 1333.3, which becomes 1333.
  EXPECT_EQ(u32(4), 1333u);
  EXPECT_EQ(packed.size(), 8 + 4 * 2000 * 1333);
  // Skips the 8 bytes of width and height, then 4 bytes per pixel; alpha is the fourth. In this
  // size the figure starts near x 667 and y 333, so (1000, 900) lies well inside it.
  const auto alpha = [&](int x, int y) { return quint8(packed[8 + (y * 2000 + x) * 4 + 3]); };
  EXPECT_EQ(alpha(1000, 900), 255);  // the figure
  EXPECT_EQ(alpha(100, 100), 0);     // the blue around it

  // Laid over white for display: opaque, the figure's red kept.
  MattingBackgroundArgs white;
  white.r = white.g = white.b = 255;
  // The call takes bare pixels with the size given apart, hence mid(8); its result has the 8-byte
  // header again, so the sizes match.
  const QByteArray shown = await(service.portraitMattingCompositePreviewFromRgba(packed.mid(8), 2000, 1333, white, {}));
  ASSERT_EQ(shown.size(), packed.size());
  // The red byte tells white from the photo's blue here, as the blue has no red in it.
  EXPECT_EQ(quint8(shown[8 + (100 * 2000 + 100) * 4]), 255);
  EXPECT_EQ(quint8(shown[8 + (100 * 2000 + 100) * 4 + 3]), 255);
}

TEST_F(PortraitMattingServiceEngine, BatchFilesAreATransparentPngAndAFullChromaJpeg) {
  await(service.ensureModelLoaded());
  const QString source = photo(QStringLiteral("p.jpg"), 600, 400);
  const QString png = out_ + QStringLiteral("/cut.png"), jpg = out_ + QStringLiteral("/cut.jpg");
  EXPECT_EQ(await(service.portraitMattingImage(source, png, 0, {}, {})), QStringLiteral("Portrait matting completed"));
  EXPECT_EQ(run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[channels] %w %h"), png}),
            QStringLiteral("srgba 600 400"));
  EXPECT_TRUE(run(QStringLiteral("pngcheck"), {png}).startsWith(QStringLiteral("OK: ")));
  EXPECT_TRUE(run(QStringLiteral("pngcheck"), {QStringLiteral("-v"), png}).contains(QStringLiteral("RGB+alpha")));
  const QImage cut(png);
  EXPECT_EQ(qAlpha(cut.pixel(300, 300)), 255);
  EXPECT_EQ(qAlpha(cut.pixel(20, 20)), 0);

  MattingBackgroundArgs grey;
  grey.r = grey.g = grey.b = 128;
  // Left, top, width and height in source pixels: the JPEG must come out at 300 x 400.
  MattingCropArgs crop{150.0, 0.0, 300.0, 400.0};
  EXPECT_EQ(await(service.portraitMattingImage(source, jpg, 0, {}, crop, grey)),
            QStringLiteral("Portrait matting completed"));
  // A sampling factor of 1x1 for all three components means the colour is stored at full
  // resolution.
  EXPECT_EQ(run(QStringLiteral("identify"),
                {QStringLiteral("-format"), QStringLiteral("%w %h %[jpeg:sampling-factor]"), jpg}),
            QStringLiteral("300 400 1x1,1x1,1x1"));
  // A background colour with a .png name is refused, not written without its transparency.
  EXPECT_EQ(engineError(service.portraitMattingImage(source, out_ + QStringLiteral("/x.png"), 0, {}, {}, grey)),
            QStringLiteral("带背景时请使用 .jpg 扩展名"));
}

TEST_F(PortraitMattingServiceEngine, TheSheetAndItsTilesCarryThreeHundredDpiAndTheCutLines) {
  await(service.ensureModelLoaded());
  const QString source = photo(QStringLiteral("id.jpg"), 600, 800);
  MattingBackgroundArgs blue;
  blue.r = 60, blue.g = 140, blue.b = 220;
  MattingSheetArgs sheet;
  sheet.paperWidth = 1205, sheet.paperHeight = 1795, sheet.targetWidth = 295, sheet.targetHeight = 413;
  // The second tile starts at 100 + 295 + 30 = 425. The two lists are read in pairs, one x and one
  // y per tile.
  sheet.tileXs = {100, 100 + 295 + 30};
  sheet.tileYs = {100, 100};
  sheet.cropLines = true;
  const QString out = out_ + QStringLiteral("/sheet_拼版.jpg");
  EXPECT_EQ(await(service.portraitMattingLayoutExport(source, out, 0, {}, {}, blue, sheet)),
            QStringLiteral("Id photo layout export completed"));
  EXPECT_EQ(run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %x %U"), out}),
            QStringLiteral("1205 1795 300 PixelsPerInch"));
  const QString jfif = run(QStringLiteral("exiftool"), {QStringLiteral("-JFIF:all"), out});
  EXPECT_TRUE(jfif.contains(QRegularExpression(QStringLiteral("Resolution Unit\\s+: inches")))) << qPrintable(jfif);
  EXPECT_TRUE(jfif.contains(QRegularExpression(QStringLiteral("X Resolution\\s+: 300")))) << qPrintable(jfif);
  EXPECT_TRUE(jfif.contains(QRegularExpression(QStringLiteral("Y Resolution\\s+: 300")))) << qPrintable(jfif);
  const QImage img(out);
  // JPEG compression shifts colours slightly, so the line's grey of 200 is matched within 8 on
  // each channel.
  const auto grey = [&](int x, int y) {
    const QColor c = img.pixelColor(x, y);
    return std::abs(c.red() - 200) < 8 && std::abs(c.green() - 200) < 8 && std::abs(c.blue() - 200) < 8;
  };
  // Row 1500 is far below the tiles, which end at 100 + 413 = 513, so grey here proves that the
  // line runs on past them.
  EXPECT_TRUE(grey(100, 1500));        // left edge of the first tile, across the whole sheet
  EXPECT_TRUE(grey(395, 1500));        // just right of it
  EXPECT_TRUE(grey(425, 50));          // left edge of the second
  EXPECT_TRUE(grey(1000, 513));        // the tiles' bottom edge
  EXPECT_FALSE(grey(1000, 1000));      // white paper elsewhere
  EXPECT_GT(img.pixelColor(1000, 1000).lightness(), 245);
  EXPECT_GT(img.pixelColor(110, 150).blue(), 180);  // the blue background inside the tile

  // One tile of the layout preview from the cut-out the page keeps.
  const QByteArray packed = await(service.portraitMattingPreview(source, 0));
  const QByteArray tile = await(service.portraitMattingRenderIdPhotoTileJpegFromRgba(
      packed.mid(8), 600, 800, {}, MattingCropArgs{0.0, 0.0, 600.0, 800.0}, blue, 295, 413));
  const QString tilePath = out_ + QStringLiteral("/tile.jpg");
  QFile f(tilePath);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(tile);
  f.close();
  EXPECT_EQ(run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %x %U"), tilePath}),
            QStringLiteral("295 413 300 PixelsPerInch"));
}

// The first grey cut-line column at or right of x on row y, or -1.
int cutLineAt(const QImage& img, int x, int y) {
  // Neither white paper nor the tiles' blue (60, 140, 220) is within 10 of 200 on all three
  // channels, so only a line matches.
  for (; x < img.width(); ++x) {
    const QColor c = img.pixelColor(x, y);
    if (std::abs(c.red() - 200) < 10 && std::abs(c.green() - 200) < 10 && std::abs(c.blue() - 200) < 10) return x;
  }
  return -1;
}

TEST_F(PortraitMattingServiceEngine, AnIdCardPrintsAtItsMillimetresOnTheSheetAndAlone) {
  await(service.ensureModelLoaded());
  const QString source = photo(QStringLiteral("card.jpg"), 600, 800);
  zv::IdPhotoSpec card;
  card.id = card.name = QStringLiteral("card");
  // 26 mm at 350 DPI is 358 pixels. Printed at the sheet's 300 DPI, those pixels would be 30.3 mm
  // wide, so the test fails if the layout goes by pixels and not millimetres.
  card.widthPx = 358, card.heightPx = 441, card.widthMm = 26, card.heightMm = 32;  // meant for 350 DPI
  const zv::IdPhotoLayoutGeometry g =
      zv::computeIdPhotoLayoutGeometry(zv::idPhotoPrintPaperById(QStringLiteral("paper_6inch")), {}, card);
  ASSERT_TRUE(g.isFeasible());
  MattingSheetArgs sheet;
  sheet.paperWidth = quint32(g.paperWidthPx), sheet.paperHeight = quint32(g.paperHeightPx);
  sheet.targetWidth = quint32(g.photoWidthPx), sheet.targetHeight = quint32(g.photoHeightPx);
  for (const QPoint& o : g.origins) sheet.tileXs << o.x(), sheet.tileYs << o.y();
  sheet.cropLines = true;
  MattingBackgroundArgs blue;
  blue.r = 60, blue.g = 140, blue.b = 220;
  const QString out = out_ + QStringLiteral("/card_拼版.jpg");
  await(service.portraitMattingLayoutExport(source, out, 0, {}, {}, blue, sheet));
  EXPECT_EQ(run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%x %U"), out}),
            QStringLiteral("300 PixelsPerInch"));

  // Measured between the cut lines around the first tile, at the sheet's 300 DPI.
  const QImage img(out);
  const QPoint first = g.origins[0];
  // Starts 3 pixels before the tile to meet its left line, on a row 20 below its top, clear of the
  // horizontal line that would match at once.
  const int left = cutLineAt(img, first.x() - 3, first.y() + 20);
  // Moves 2 pixels on so that the left line is not found again.
  const int right = cutLineAt(img, left + 2, first.y() + 20);
  // Walks down a column 10 pixels inside the tile, away from the vertical line. A result equal to
  // the starting x means that this very pixel is grey.
  const int top = [&] {
    for (int y = first.y() - 3; y < img.height(); ++y)
      if (cutLineAt(img, left + 10, y) == left + 10) return y;
    return -1;
  }();
  int bottom = -1;
  for (int y = top + 2; y < img.height() && bottom < 0; ++y)
    if (cutLineAt(img, left + 10, y) == left + 10) bottom = y;
  // A search that found nothing leaves -1; these checks stop the test before it is used as a
  // measurement.
  ASSERT_GE(left, 0);
  ASSERT_GT(right, left);
  ASSERT_GE(top, 0);
  ASSERT_GT(bottom, top);
  // 0.1 mm is a little over one pixel at 300 DPI.
  EXPECT_NEAR((right - left) * 25.4 / 300, 26.0, 0.1);
  EXPECT_NEAR((bottom - top) * 25.4 / 300, 32.0, 0.1);
  EXPECT_GT(img.pixelColor(left + 10, top + 10).blue(), 180);  // the tile's own background between them

  // The photo alone keeps its crop's pixels and declares what prints them at 26 x 32 mm.
  const QString single = out_ + QStringLiteral("/card.jpg");
  // The last two values are the printed size in millimetres; the first four cut 600 x 738 pixels
  // from the photo.
  MattingCropArgs crop{0.0, 0.0, 600.0, 738.0, 26.0, 32.0};
  await(service.portraitMattingImage(source, single, 0, {}, crop, blue));
  // 600 x 25.4 / 26 is 586.2, and 738 x 25.4 / 32 is 585.8; both round to 586, so one number
  // serves both axes.
  const int dpi = int(std::lround(600 * 25.4 / 26));  // 586
  EXPECT_EQ(run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %x %y %U"), single}),
            QStringLiteral("600 738 %1 %1 PixelsPerInch").arg(dpi));
  const QString tags = run(QStringLiteral("exiftool"), {QStringLiteral("-a"), QStringLiteral("-G1"),
                                                         QStringLiteral("-XResolution"), QStringLiteral("-YResolution"),
                                                         QStringLiteral("-ResolutionUnit"), single});
  // The resolution is stored in two places in the JPEG, and a reader may use either, so both must
  // agree.
  for (const char* group : {"JFIF", "IFD0"}) {
    EXPECT_TRUE(tags.contains(QRegularExpression(QStringLiteral("\\[%1\\]\\s+X Resolution\\s+: %2").arg(group).arg(dpi))))
        << qPrintable(tags);
    EXPECT_TRUE(tags.contains(QRegularExpression(QStringLiteral("\\[%1\\]\\s+Resolution Unit\\s+: inches").arg(group))))
        << qPrintable(tags);
  }
  const QString png = out_ + QStringLiteral("/card.png");
  await(service.portraitMattingImage(source, png, 0, {}, crop));
  // PNG stores pixels per metre as a whole number, so the value converted back to inches is
  // rounded before the comparison.
  EXPECT_EQ(run(QStringLiteral("identify"),
                {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-format"), QStringLiteral("%[fx:round(resolution.x)]"), png}),
            QString::number(dpi));
  // Without a printed size nothing is declared.
  const QString plain = out_ + QStringLiteral("/plain.jpg");
  // The same crop as before without the millimetres.
  await(service.portraitMattingImage(source, plain, 0, {}, MattingCropArgs{0.0, 0.0, 600.0, 738.0}, blue));
  EXPECT_FALSE(run(QStringLiteral("exiftool"), {QStringLiteral("-EXIF:XResolution"), plain}).contains(QStringLiteral("Resolution")));
}

}  // namespace
