// The crop panel's box exported through the real engine: a ratio chosen on a
// straightened photo leaves no black corner in the written file.
#include "controller/portrait_retouch/pr_crop_tool_model.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "engine_call_waits.h"
#include "model/model_test_env.h"
#include "service/native/engine_call.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "zorvik/bridge/records.hpp"

namespace zv {
namespace {

using testing_engine::await;

constexpr int kPhotoW = 1200;
constexpr int kPhotoH = 800;

class PrCropExportPixels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    await(loadModel(QStringLiteral("portrait_generator"), model_testing::onnxModelsDir() + "/double.onnx", QString()));
  }
  static void TearDownTestSuite() { await(clearBasicModels()); }

  // A plain light photo: any black pixel is from outside it.
  QString lightPhoto() {
    QImage img(kPhotoW, kPhotoH, QImage::Format_RGB888);
    img.fill(QColor(210, 200, 190));
    const QString file = dir.filePath("light.png");
    EXPECT_TRUE(img.save(file));
    return file;
  }

  QImage exported(const PrCropTransform& c, const QString& name) {
    const QString out = dir.filePath(name);
    await(engineCall<EngineOp::retouch_portrait_image>(lightPhoto().toStdString(), out.toStdString(),
                                                       bridge::PortraitRetouchParams{}, c.left, c.top, c.right,
                                                       c.bottom, c.angle, c.flipH, c.flipV, qint32(c.rotation90),
                                                       quint32(0), quint32(95)));
    return QImage(out);
  }

  // The darkest of the four corner pixels.
  static int darkestCorner(const QImage& img) {
    int darkest = 255;
    for (QPoint p : {QPoint(0, 0), QPoint(img.width() - 1, 0), QPoint(0, img.height() - 1),
                     QPoint(img.width() - 1, img.height() - 1)}) {
      darkest = std::min(darkest, qGray(img.pixel(p)));
    }
    return darkest;
  }

  QTemporaryDir dir;
};

TEST_F(PrCropExportPixels, FourByFiveAfterTenDegreesHasNoBlackCorner) {
  PrCropToolModel rotatedFirst;
  rotatedFirst.load(PrAdjustState(), kPhotoW, kPhotoH);
  rotatedFirst.setAngle(10);
  rotatedFirst.choosePreset(CropAspectPreset::ratio4x5);
  PrCropToolModel ratioFirst;
  ratioFirst.load(PrAdjustState(), kPhotoW, kPhotoH);
  ratioFirst.choosePreset(CropAspectPreset::ratio4x5);
  ratioFirst.setAngle(10);
  for (const PrCropToolModel* m : {&rotatedFirst, &ratioFirst}) {
    const QImage img = exported(m->confirmResult(), "fitted.png");
    ASSERT_FALSE(img.isNull());
    EXPECT_NEAR(double(img.width()) / img.height(), 0.8, 0.01);
    EXPECT_GT(darkestCorner(img), 150);
  }
  // The check can fail: the full-height 4:5 box of the unturned photo,
  // turned by 10 degrees, shows the black outside the photo.
  PrCropTransform unfitted = ratioFirst.confirmResult();
  unfitted.top = 0;
  unfitted.bottom = 1;
  unfitted.left = (1 - 640.0 / kPhotoW) / 2;
  unfitted.right = (1 + 640.0 / kPhotoW) / 2;
  const QImage corners = exported(unfitted, "unfitted.png");
  ASSERT_FALSE(corners.isNull());
  EXPECT_LT(darkestCorner(corners), 20);
}

}  // namespace
}  // namespace zv
