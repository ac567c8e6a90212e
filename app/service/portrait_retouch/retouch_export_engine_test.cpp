// The retouch export from the application through the bridge into the real
// engine library, with the written files checked by outside tools:
// ImageMagick's identify (size, quality, chroma sampling), exiftool (EXIF
// carried over) and pngcheck.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <string>

#include "engine_call_waits.h"
#include "model/model_test_env.h"
#include "service/native/engine_call.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "tool_output.h"
#include "zorvik/bridge/records.hpp"

namespace {

using zv::testing_engine::await;
using zv::testing_engine::engineError;

// Belongs to the machine, not to this project: the RAW test skips itself when the file is absent.
const char* kCameraRaw = "/usr/share/doc/rawtran/IMG_5952.CR2";

using zv::testing_support::toolOutput;

// The defaults ask for the whole frame, unturned and unscaled: with longSide left at 0, the PNG
// test gets its size from the turn and the crop alone.
struct ExportArgs {
  double left = 0, top = 0, right = 1, bottom = 1, angle = 0;
  bool flipH = false, flipV = false;
  qint32 turns = 0;
  quint32 longSide = 0, quality = 95;
};

// The engine call takes its values by position, so swapping two neighbours of one type, such as
// left and top, would still compile. The future comes back unawaited, which lets a test wait for a
// result or for an error text.
auto exportPhoto(const QString& in, const QString& out, const zv::bridge::PortraitRetouchParams& params,
                 const ExportArgs& a) {
  return engineCall<EngineOp::retouch_portrait_image>(in.toStdString(), out.toStdString(), params, a.left, a.top,
                                                      a.right, a.bottom, a.angle, a.flipH, a.flipV, a.turns,
                                                      a.longSide, a.quality);
}

class RetouchExportEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Another suite in the same process may have bound the library already, so it is bound only
    // when it is not.
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    await(loadModel(QStringLiteral("portrait_generator"), zv::model_testing::onnxModelsDir() + "/double.onnx",
                    QString()));
  }
  // Drops the loaded models but leaves the library bound for suites that run later.
  static void TearDownTestSuite() { await(clearBasicModels()); }

  // Each test gets a new fixture and so an empty folder of its own, removed with its files when
  // the test ends.
  QTemporaryDir dir;
  QString path(const QString& name) const { return dir.filePath(name); }

  // A 6000 × 4000 camera-style JPEG stored on its side (orientation 6),
  // with a maker and a date to carry over.
  QString sideways6000x4000() const {
    // Stored wide; orientation 6 makes viewers show it upright, as 4000 × 6000.
    QImage img(6000, 4000, QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x * 255 / 6000, y * 255 / 4000, 90));
    const QString file = path("camera.jpg");
    EXPECT_TRUE(img.save(file, "JPEG", 92));
    int code = 0;
    // The # suffix makes exiftool take 6 as the raw tag value instead of a description, and
    // -overwrite_original leaves no backup copy in the folder.
    toolOutput("exiftool", {"-overwrite_original", "-Make=ZvTestMaker", "-DateTimeOriginal=2024:05:06 07:08:09",
                     "-Orientation#=6", file},
        &code);
    EXPECT_EQ(code, 0);
    return file;
  }
};

TEST_F(RetouchExportEngine, JpegHasTheAskedLongSideQuality444AndTheSourceExif) {
  const QString source = sideways6000x4000();
  zv::bridge::PortraitRetouchParams params;
  params.exposure = 0.2f;
  ExportArgs args;
  args.longSide = 2000;
  args.quality = 85;
  const QString out = path("portrait.jpg");
  const auto written = await(exportPhoto(source, out, params, args));
  EXPECT_EQ(QString::fromStdString(written.path), out);
  // Far within the memory budget: nothing to tell.
  EXPECT_EQ(written.memoryNote, "");

  // The upright photo is 4000 × 6000, so a long side of 2000 scales it by a third: 4000 / 3 gives
  // 1333. Sampling factors of 1x1 for all three components mean 4:4:4, with no chroma reduction.
  EXPECT_EQ(toolOutput("identify", {"-format", "%m %w %h %Q %[jpeg:sampling-factor]", out}),
            "JPEG 1333 2000 85 1x1,1x1,1x1");
  // Orientation must become 1 because the written pixels are already upright; a 6 carried over
  // would make viewers turn them a second time.
  EXPECT_EQ(toolOutput("exiftool", {"-s3", "-Make", "-DateTimeOriginal", "-Orientation#", out}),
            "ZvTestMaker\n2024:05:06 07:08:09\n1");
}

TEST_F(RetouchExportEngine, PngPassesPngcheckAndCarriesNoExif) {
  const QString source = path("small.jpg");
  ASSERT_TRUE(QImage(300, 200, QImage::Format_RGB888).save(source, "JPEG"));
  ExportArgs args;
  args.turns = 1;
  // The crop fractions apply to the turned frame: 300 × 200 becomes 200 × 300, and 0.1 to 0.9
  // keeps 160 of its 200 columns. Cropping before the turn would give 200 × 240 instead.
  args.left = 0.1;
  args.right = 0.9;
  // The upper-case ending must still select PNG; no other argument names the format.
  const QString out = path("framed.PNG");
  await(exportPhoto(source, out, zv::bridge::PortraitRetouchParams{}, args));
  int code = -1;
  const QString report = toolOutput("pngcheck", {out}, &code);
  EXPECT_EQ(code, 0) << report.toStdString();
  EXPECT_TRUE(report.startsWith("OK:")) << report.toStdString();
  // A quarter turn, then 80 % of the width.
  EXPECT_EQ(toolOutput("identify", {"-format", "%m %w %h", out}), "PNG 160 300");
  EXPECT_EQ(toolOutput("exiftool", {"-s3", "-Make", out}), "");
}

TEST_F(RetouchExportEngine, CameraRawExportsAsJpgBesideTheAskedName) {
  if (!QFile::exists(kCameraRaw)) GTEST_SKIP() << "rawtran-doc's CR2 is not installed";
  const QString asked = path("IMG_5952.CR2");
  ExportArgs args;
  args.longSide = 1000;
  args.quality = 90;
  // The engine may change the name it was asked for, so the later checks open the path it reports.
  const auto written = QString::fromStdString(await(exportPhoto(kCameraRaw, asked, {}, args)).path);
  EXPECT_EQ(written, path("IMG_5952.jpg"));
  EXPECT_FALSE(QFile::exists(asked));
  // Sampling factors are joined by commas, so splitting at spaces gives four fields; the size is
  // asserted first because the lines below index them.
  const QStringList info = toolOutput("identify", {"-format", "%m %w %h %[jpeg:sampling-factor]", written}).split(' ');
  ASSERT_EQ(info.size(), 4);
  EXPECT_EQ(info[0], "JPEG");
  // Holds for a portrait or a landscape frame alike, since only the longer side is fixed.
  EXPECT_EQ(std::max(info[1].toInt(), info[2].toInt()), 1000);
  EXPECT_EQ(info[3], "1x1,1x1,1x1");
  EXPECT_EQ(toolOutput("exiftool", {"-s3", "-Make", written}), "Canon");
}

TEST_F(RetouchExportEngine, FailuresComeBackAsTheEngineTexts) {
  const QString source = path("fail.jpg");
  ASSERT_TRUE(QImage(40, 30, QImage::Format_RGB888).save(source, "JPEG"));
  const QString unwritable = path("no_such_folder/out.jpg");
  // The source is readable, so only the missing output folder can fail here. The text after the
  // colon is left unchecked, as just the prefix is compared.
  EXPECT_TRUE(engineError(exportPhoto(source, unwritable, {}, {})).startsWith("无法写入文件 " + unwritable + ": "));
  EXPECT_TRUE(engineError(exportPhoto(path("absent.jpg"), path("x.jpg"), {}, {})).contains("absent.jpg"));
}

}  // namespace
