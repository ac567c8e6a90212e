// The smart-pick analysis through the bridge against the real engine
// library and the small generated models: a JPEG, a PNG and a camera RAW
// file, then the texts of the models that are missing.
#include "smart_pick_operations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "engine_call_waits.h"
#include "engine_lib.h"
#include "model/model_test_env.h"
#include "system_operations.h"

namespace {

using zv::testing_engine::await;
using zv::testing_engine::engineError;

const QString kCr2 = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");

QString smartPickOutDir() {
  const QString dir = QStringLiteral(ZV_TEST_TMP_DIR) + QStringLiteral("/smart_pick_operations");
  QDir().mkpath(dir);
  return dir;
}

// Flat grey with an out-of-focus saturated red square (the stand-in
// detector's face: its edges soft, as an enlarged small picture's are) and a
// white third at the bottom.
QString writePhoto(const QString& name, const char* format) {
  QImage img(640, 480, QImage::Format_RGB32);
  img.fill(QColor(128, 128, 128));
  QImage face(16, 16, QImage::Format_RGB32);
  face.fill(QColor(128, 128, 128));
  QPainter f(&face);
  f.fillRect(4, 4, 8, 8, QColor(255, 0, 0));
  f.end();
  QPainter p(&img);
  p.fillRect(0, 320, 640, 160, QColor(255, 255, 255));
  p.drawImage(QPoint(256, 96), face.scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  p.end();
  const QString path = smartPickOutDir() + QLatin1Char('/') + name;
  EXPECT_TRUE(img.save(path, format, 95));
  return path;
}

SpSmartPickAnalysisParams everythingOn() {
  SpSmartPickAnalysisParams p;
  p.closedEyeEnabled = true;
  p.closedEyeThreshold = 0.8f;
  p.blurEnabled = true;
  p.blurSensitivity = 1;
  p.clearFaceScoreThreshold = 0.5f;
  p.overexposureEnabled = true;
  p.overexposureSensitivity = 1;
  p.underexposureEnabled = true;
  p.underexposureSensitivity = 1;
  p.duplicateEnabled = true;
  return p;
}

class SmartPickOperationsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  }
  void SetUp() override { await(clearBasicModels()); }
  void TearDown() override { await(clearBasicModels()); }
  static void load(const char* id, const char* file) {
    await(loadModel(QString::fromLatin1(id), zv::model_testing::onnxModelsDir() + QLatin1Char('/') + QString::fromLatin1(file),
                    QString()));
  }
};

TEST_F(SmartPickOperationsTest, AnalysesJpegPngAndRawWithTheSmallModels) {
  load("face_detection", "face_detection.onnx");
  load("face_mesh", "face_mesh.onnx");
  load("eye_classifier", "eye_classifier.onnx");
  for (const auto& [name, format] : {std::pair{"photo.jpg", "JPEG"}, std::pair{"photo.png", "PNG"}}) {
    SCOPED_TRACE(name);
    const SpSmartPickAnalysisOutput out = await(spAnalyzeImageForSmartPick(writePhoto(QString::fromLatin1(name), format),
                                                                           everythingOn()));
    EXPECT_FALSE(out.closedEyes);  // red eyes read as open
    EXPECT_TRUE(out.blurry);       // the flat red face
    EXPECT_TRUE(out.overexposed);  // a flat white third
    EXPECT_FALSE(out.underexposed);
    EXPECT_NE(out.perceptualHash, 0u);
  }
  if (!QFile::exists(kCr2)) GTEST_SKIP() << "rawtran-doc's CR2 is not installed";
  const SpSmartPickAnalysisOutput raw = await(spAnalyzeImageForSmartPick(kCr2, everythingOn()));
  EXPECT_NE(raw.perceptualHash, 0u);
  SpSmartPickAnalysisParams hashOnly;
  hashOnly.duplicateEnabled = true;
  EXPECT_EQ(await(spAnalyzeImageForSmartPick(kCr2, hashOnly)).perceptualHash, raw.perceptualHash);
}

TEST_F(SmartPickOperationsTest, MissingModelsAndFilesFailWithTheirTexts) {
  const QString photo = writePhoto(QStringLiteral("models.png"), "PNG");
  SpSmartPickAnalysisParams blur;
  blur.blurEnabled = true;
  EXPECT_EQ(engineError(spAnalyzeImageForSmartPick(photo, blur)), QStringLiteral("人脸检测模型未加载"));
  // Nothing but the hash needs no model at all.
  SpSmartPickAnalysisParams hashOnly;
  hashOnly.duplicateEnabled = true;
  EXPECT_NE(await(spAnalyzeImageForSmartPick(photo, hashOnly)).perceptualHash, 0u);

  load("face_detection", "face_detection.onnx");
  SpSmartPickAnalysisParams eyes;
  eyes.closedEyeEnabled = true;
  EXPECT_EQ(engineError(spAnalyzeImageForSmartPick(photo, eyes)), QStringLiteral("闭眼检测模型未加载"));
  load("eye_classifier", "eye_classifier.onnx");
  EXPECT_EQ(engineError(spAnalyzeImageForSmartPick(photo, eyes)), QStringLiteral("FaceMesh模型未加载"));

  const QString missing = engineError(spAnalyzeImageForSmartPick(smartPickOutDir() + QStringLiteral("/none.jpg"), hashOnly));
  EXPECT_NE(missing, QStringLiteral("<no error>"));
  EXPECT_FALSE(missing.isEmpty());
}

}  // namespace
