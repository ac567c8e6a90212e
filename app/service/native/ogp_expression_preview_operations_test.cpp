// The expression editor's crop previews and the group-photo warm-ups through
// the application's engine client against the real library and the
// generated stand-in models.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "engine_call.h"
#include "engine_call_waits.h"
#include "engine_lib.h"
#include "system_operations.h"
#include "tool_output.h"

namespace zv {
namespace {

using testing_engine::await;
using testing_engine::engineError;
using zv::bridge::FaceDetection;
using zv::bridge::OgpExpressionControls;

// The models are generated once per process, by the static's initializer, and later calls return
// the same folder. The helper returns a value, so it cannot use ASSERT; a failed script aborts the
// program. QProcess::execute gives a negative code when python cannot be started or crashes, so
// that counts as failure too.
QString previewModelsDir() {
  static const QString dir = [] {
    const QString out = QStringLiteral(ZV_TEST_TMP_DIR) + QStringLiteral("/ogp_preview_models");
    QDir().mkpath(out);
    const int rc = QProcess::execute(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(ZV_SOURCE_DIR) + QStringLiteral("/engine/src/common/inference/testing/make_test_models.py"),
         out});
    if (rc != 0) std::abort();
    return out;
  }();
  return dir;
}

// An upright face of half-width r around (cx, cy) with its 106 points: a
// contour ellipse, eyes at ±0.4r, the mouth 0.65r below the centre.
FaceDetection faceAt(float cx, float cy, float r, bool withPoints = true) {
  FaceDetection f;
  // The box is left, top, width and height. For faceAt(3000, 2000, 600) that is 2400, 1220, 1200
  // and 1560, so the face is 1.3 times as tall as it is wide.
  f.box = {cx - r, cy - 1.3f * r, 2 * r, 2.6f * r};
  f.score = 0.95f;
  bridge::FaceLandmark lm{{cx - 0.4f * r, cy - 0.3f * r},  {cx + 0.4f * r, cy - 0.3f * r},  {cx, cy},
                          {cx - 0.3f * r, cy + 0.65f * r}, {cx + 0.3f * r, cy + 0.65f * r}, std::nullopt};
  if (withPoints) {
    std::vector<bridge::F32Pair> points(106);
    for (size_t i = 0; i < 106; ++i) {
      // Dividing by 106 and not 105 keeps the last point just short of a full turn, so it does not
      // fall on the first one.
      const float t = float(i) / 106.0f * 6.2831853f;
      points[i] = {cx + r * std::cos(t), cy + 1.3f * r * std::sin(t)};
    }
    // These loops must come after the contour loop: they overwrite some of its points with the eye
    // and mouth positions. Without them the eyes and mouth would lie on the outline of the face.
    for (size_t i : {33, 35, 39, 40}) points[i] = {cx - 0.4f * r, cy - 0.3f * r};
    for (size_t i : {87, 89, 93, 94}) points[i] = {cx + 0.4f * r, cy - 0.3f * r};
    for (size_t i : {52, 61}) points[i] = {cx, cy + 0.65f * r};
    lm.densePoints = points;
  }
  f.landmarks = lm;
  return f;
}

// A group photo: warm gradient with a lighter face-sized disc.
QString writeGroupPhoto(const QString& path, int w, int h, QColor tint) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, tint);
  g.setColorAt(1, tint.darker(180));
  p.fillRect(img.rect(), g);
  p.setBrush(QColor(230, 190, 160));
  p.setPen(Qt::NoPen);
  // The disc sits where the tests put their face: in a 6000 by 4000 photo it is centred on (3000,
  // 2000) with radii 600 and 520. Changing these shares means changing the faceAt arguments too.
  p.drawEllipse(QPointF(w * 0.5, h * 0.5), w * 0.1, w * 0.13);
  // The painter has to finish with the image before the image is saved.
  p.end();
  if (!img.save(path, "JPEG", 90)) std::abort();
  return path;
}

// Bytes that are not a JPEG give a null image and no error, so callers check isNull().
QImage decodeJpeg(const bridge::Bytes& bytes) {
  return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), "JPEG");
}

// Sets access and modification time to a whole second. A failed ASSERT leaves only this helper;
// the calling test goes on, though it is marked as failed.
void setModified(const QString& path, long seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class OgpExpressionPreviewOperations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    // Loaded for the whole suite because faces without dense points need this model. The
    // live_portrait model is loaded only in the test that edits an expression.
    await(loadModel(QStringLiteral("landmark_106"), previewModelsDir() + QStringLiteral("/landmark_106.onnx"),
                    QString()));
  }
  bridge::Bytes sourcePreview(const std::string& path, const FaceDetection& face, float factor) {
    return await(engineCall<EngineOp::optimal_group_photo_expression_edit_source_crop_preview>(path, face, factor));
  }
  // A new folder for each test, removed with the fixture, so photos of the same name cannot meet
  // across tests.
  QTemporaryDir dir_;
};

TEST_F(OgpExpressionPreviewOperations, SourceAndUneditedCropsMatchAndStayWithin640) {
  const std::string path =
      writeGroupPhoto(dir_.filePath(QStringLiteral("合照.jpg")), 6000, 4000, QColor(200, 120, 80)).toStdString();
  const FaceDetection face = faceAt(3000, 2000, 600);

  // These four checks fix how the crop factor is read: NaN falls back to 2.3, 5.0 is limited to
  // 2.8, and 1.5 gives a different picture, so the factor does have an effect.
  const bridge::Bytes at23 = sourcePreview(path, face, 2.3f);
  EXPECT_EQ(sourcePreview(path, face, std::numeric_limits<float>::quiet_NaN()), at23);
  EXPECT_EQ(sourcePreview(path, face, 5.0f), sourcePreview(path, face, 2.8f));
  EXPECT_NE(sourcePreview(path, face, 1.5f), at23);

  const bridge::Bytes at20 = sourcePreview(path, face, 2.0f);
  // Only the crop factor is set, so no control asks for an edit. The bytes must equal the source
  // crop even with a sharpen amount of 0.3, which means sharpening alone does not count as an
  // edit.
  OgpExpressionControls still;
  still.cropFactor = 2.0f;
  EXPECT_EQ(await(engineCall<EngineOp::optimal_group_photo_expression_edit_crop_preview>(path, face, still, 0.3f)),
            at20);

  // The outside tool reads every preview as a JPEG of at most 640 pixels.
  for (const auto& [name, bytes] : {std::pair{"at23", at23}, std::pair{"at20", at20}}) {
    const QString file = dir_.filePath(QString::fromLatin1(name) + QStringLiteral(".jpg"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    out.close();
    const QStringList size = testing_support::toolOutput(QStringLiteral("identify"),
                                                         {QStringLiteral("-format"), QStringLiteral("%w %h %m"), file})
                                 .split(u' ');
    ASSERT_EQ(size.size(), 3) << name;
    EXPECT_EQ(size[2], QStringLiteral("JPEG"));
    // The face box alone is 1200 by 1560, well above the limit, so the longer side must come out
    // at exactly 640 and not merely below it.
    EXPECT_EQ(std::max(size[0].toInt(), size[1].toInt()), 640) << name << " is a large face's region";
  }
}

TEST_F(OgpExpressionPreviewOperations, FacesWithoutPointsGoThroughTheStandInLandmarkModel) {
  const std::string path =
      writeGroupPhoto(dir_.filePath(QStringLiteral("plain.jpg")), 1600, 1200, QColor(90, 140, 200)).toStdString();
  // The last faceAt argument leaves densePoints empty, so the crop depends on points found by the
  // model.
  const bridge::Bytes bytes = sourcePreview(path, faceAt(800, 600, 160, false), 2.3f);
  const QImage img = decodeJpeg(bytes);
  ASSERT_FALSE(img.isNull());
  EXPECT_LE(std::max(img.width(), img.height()), 640);
  EXPECT_EQ(
      await(engineCall<EngineOp::optimal_group_photo_warm_lp_landmarks>(path, faceAt(800, 600, 160, false), true)),
      "ok");
  EXPECT_EQ(
      await(engineCall<EngineOp::optimal_group_photo_warm_lp_landmarks>(path, faceAt(800, 600, 160, false), false)),
      "ok");
}

TEST_F(OgpExpressionPreviewOperations, WarmPreviewBaseTwiceDecodesOnceUntilTheFileChanges) {
  const QString path = dir_.filePath(QStringLiteral("warm.jpg"));
  const QString red = writeGroupPhoto(dir_.filePath(QStringLiteral("red.jpg")), 1600, 1200, QColor(220, 30, 30));
  const QString blue = writeGroupPhoto(dir_.filePath(QStringLiteral("blue.jpg")), 1600, 1200, QColor(30, 30, 220));
  // Both versions padded after their end marker to one length, so only the
  // modification time tells them apart.
  QFile r(red), b(blue);
  ASSERT_TRUE(r.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  QByteArray redBytes = r.readAll(), blueBytes = b.readAll();
  // The shorter file is filled up with zero bytes to the length of the longer one, so a cache that
  // compares sizes sees no change.
  const qsizetype len = std::max(redBytes.size(), blueBytes.size());
  redBytes.append(QByteArray(len - redBytes.size(), '\0'));
  blueBytes.append(QByteArray(len - blueBytes.size(), '\0'));
  const auto writeAs = [&](const QByteArray& bytes, long seconds) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // Must follow the close, since writing the file sets its modification time to the present.
    setModified(path, seconds);
  };
  const FaceDetection face = faceAt(800, 600, 160);
  // Samples the background near the crop's top left corner, away from the disc. The red photo's
  // gradient runs from red 220 down to about 122 and is still near 171 at the centre, so this
  // corner stays above 150; in the blue photo red is never above 30 before compression.
  const auto cornerRed = [&] {
    const QImage img = decodeJpeg(sourcePreview(path.toStdString(), face, 2.8f));
    return img.isNull() ? -1 : qRed(img.pixel(2, 2));
  };

  writeAs(redBytes, 1700000000);
  EXPECT_EQ(await(engineCall<EngineOp::optimal_group_photo_warm_preview_base>(path.toStdString())), "ok");
  // The file now holds the blue photo, but with the length and time of the red one. The warm-up
  // must keep the picture it has, so the corner still reads red.
  writeAs(blueBytes, 1700000000);
  EXPECT_EQ(await(engineCall<EngineOp::optimal_group_photo_warm_preview_base>(path.toStdString())), "ok");
  EXPECT_GT(cornerRed(), 150) << "the second warm-up and the preview used the slot, not the file";

  // The bytes stay as they are and only the time moves on by one second. That alone must make the
  // next warm-up decode the blue photo.
  setModified(path, 1700000001);
  EXPECT_EQ(await(engineCall<EngineOp::optimal_group_photo_warm_preview_base>(path.toStdString())), "ok");
  EXPECT_LT(cornerRed(), 100) << "a new modification time decodes again";
}

TEST_F(OgpExpressionPreviewOperations, AnyEditControlRunsTheExpressionEdit) {
  // Loaded here because a set control sends the crop through the expression models, which the
  // plain crops above do not need.
  await(loadModel(QStringLiteral("live_portrait"),
                  previewModelsDir() + QStringLiteral("/live_portrait/appearance_feature_extractor.onnx"), QString()));
  const std::string path =
      writeGroupPhoto(dir_.filePath(QStringLiteral("edit.jpg")), 2400, 1800, QColor(180, 130, 90)).toStdString();
  const FaceDetection face = faceAt(1200, 900, 220);
  const bridge::Bytes unedited = sourcePreview(path, face, 2.3f);
  OgpExpressionControls smile;
  smile.smile = 0.8f;
  const bridge::Bytes edited =
      await(engineCall<EngineOp::optimal_group_photo_expression_edit_crop_preview>(path, face, smile, 0.0f));
  const QImage img = decodeJpeg(edited);
  ASSERT_FALSE(img.isNull());
  EXPECT_LE(std::max(img.width(), img.height()), 640);
  EXPECT_NE(edited, unedited);
  OgpExpressionControls nan;
  // NaN compares false with every number, so a check such as "larger than a small limit" would
  // take it for an unused control. The crop must still differ from the unedited one.
  nan.blink = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NE(await(engineCall<EngineOp::optimal_group_photo_expression_edit_crop_preview>(path, face, nan, 0.0f)),
            unedited)
      << "a NaN control counts as an edit";
}

TEST_F(OgpExpressionPreviewOperations, MissingFilesAndFoldersAreNamed) {
  // The non-ASCII name also checks that the path comes back unharmed in the error text;
  // toStdString gives UTF-8 and fromStdString reads it back.
  const std::string missing = dir_.filePath(QStringLiteral("无此文件.jpg")).toStdString();
  const std::string folder = dir_.path().toStdString();
  EXPECT_EQ(engineError(engineCall<EngineOp::optimal_group_photo_warm_preview_base>(missing)),
            QString::fromStdString("底图不存在: " + missing));
  EXPECT_EQ(engineError(engineCall<EngineOp::optimal_group_photo_warm_lp_landmarks>(missing, faceAt(50, 50, 10), true)),
            QString::fromStdString("图像不存在: " + missing));
  // The folder does exist, yet it gets the same text as a missing file: only a regular file is
  // accepted as an image.
  EXPECT_EQ(engineError(engineCall<EngineOp::optimal_group_photo_warm_lp_landmarks>(folder, faceAt(50, 50, 10), false)),
            QString::fromStdString("图像不存在: " + folder));
  // A file that exists but is no picture gets the decoder's text.
  const QString junk = dir_.filePath(QStringLiteral("junk.jpg"));
  QFile f(junk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture at all");
  f.close();
  const QString error = engineError(engineCall<EngineOp::optimal_group_photo_warm_preview_base>(junk.toStdString()));
  // Two checks because the decoder's wording is left open: the call has to fail, and the failure
  // must not claim that the file is missing.
  EXPECT_NE(error, QStringLiteral("<no error>"));
  EXPECT_FALSE(error.startsWith(QStringLiteral("底图不存在")));
}

}  // namespace
}  // namespace zv
