// An eraser stroke with a protection ellipse, drawn on the preview and
// exported through the engine's stroke replay onto a full-size photo: the
// exported JPEG keeps the protected area as the preview shows it.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include "engine_call_waits.h"
#include "page/optimal_group_photo/retouch/ogp_clone_render.h"
#include "service/native/engine_lib.h"
#include "service/native/optimal_group_photo_service.h"

namespace zv::ogp {
namespace {

constexpr int kParityPhotoW = 4000;
constexpr int kParityPhotoH = 3000;
constexpr int kParityPreviewW = 3000;  // the preview's long side limit
constexpr int kParityPreviewH = 2250;

QImage parityPhoto(bool original) {
  QImage img(kParityPhotoW, kParityPhotoH, QImage::Format_RGB32);
  for (int y = 0; y < kParityPhotoH; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < kParityPhotoW; ++x) {
      const int r = x * 255 / kParityPhotoW;
      const int g = y * 255 / kParityPhotoH;
      row[x] = original ? qRgb(255 - r, 210, 255 - g) : qRgb(r, g, 70);
    }
  }
  return img;
}

int parityGap(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

TEST(OgpRetouchExportParity, AnExportedJpegKeepsTheProtectedAreaAsThePreviewShowsIt) {
  if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  QTemporaryDir dir;
  const QString editedPath = dir.filePath(QStringLiteral("edited.jpg"));
  const QString originalPath = dir.filePath(QStringLiteral("original.jpg"));
  const QImage edited = parityPhoto(false);
  const QImage original = parityPhoto(true);
  ASSERT_TRUE(edited.save(editedPath, "JPEG", 97));
  ASSERT_TRUE(original.save(originalPath, "JPEG", 97));

  // A hard eraser across the preview; an ellipse shields the middle of it.
  OgpCloneStampStroke eraser;
  eraser.kind = 1;
  eraser.points = {900, 1100, 1500, 1100, 2100, 1100};
  eraser.brushRadius = 80;
  eraser.hardness = 1;
  eraser.opacity = 1;
  eraser.commitSeq = 1;
  eraser.protectionRegions = {{1, OgpEraserProtectionShape::ellipse, QRectF(1300, 950, 400, 300)}};

  // What the preview shows: the edited photo with the committed picture over it.
  const QImage editedPreview = edited.scaled(kParityPreviewW, kParityPreviewH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage originalPreview =
      original.scaled(kParityPreviewW, kParityPreviewH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  OgpBrushStampCache stamps;
  const QImage picture =
      ogpRenderCommittedStrokes({eraser}, {editedPreview, {}, originalPreview}, stamps, kParityPreviewW, kParityPreviewH);
  QImage preview = editedPreview;
  {
    QPainter p(&preview);
    p.drawImage(0, 0, picture);
  }

  // The export: the engine replays the strokes on the full-size photo.
  const QString out = dir.filePath(QStringLiteral("export.jpg"));
  OptimalGroupPhotoService service;
  const QString written = testing_engine::await(
      service.cloneStampApply(editedPath, originalPath, {eraser.toBridge()}, out, 95, kParityPreviewW, kParityPreviewH));
  ASSERT_EQ(written, out);
  const QImage exported = QImage(out).scaled(kParityPreviewW, kParityPreviewH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  ASSERT_EQ(exported.size(), preview.size());
  preview.save(QStringLiteral(ZV_TEST_TMP_DIR "/ogp_eraser_parity_preview.png"));
  exported.copy(800, 900, 1400, 400).save(QStringLiteral(ZV_TEST_TMP_DIR "/ogp_eraser_parity_export_crop.png"));

  struct Probe {
    const char* name;
    QPoint at;
    bool shielded;
  };
  const Probe probes[] = {{"ellipse centre", {1500, 1100}, true},
                          {"ellipse left", {1340, 1100}, true},
                          {"ellipse right, brush edge", {1660, 1150}, true},
                          {"left of the ellipse", {1000, 1100}, false},
                          {"right of the ellipse", {2000, 1080}, false}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    const QRgb shown = preview.pixel(p.at);
    const QRgb expected = (p.shielded ? editedPreview : originalPreview).pixel(p.at);
    EXPECT_LE(parityGap(shown, expected), 2);
    EXPECT_LE(parityGap(exported.pixel(p.at), shown), 10);
  }
  // Across the whole stroke the export and the preview agree but for a thin
  // rim along the edges, where the two rasterise the brush a pixel apart.
  int apart = 0;
  int total = 0;
  for (int y = 1000; y < 1200; ++y)
    for (int x = 800; x < 2200; ++x, ++total) apart += parityGap(exported.pixel(x, y), preview.pixel(x, y)) > 24;
  EXPECT_LT(apart, total / 25) << apart << " of " << total;
}

}  // namespace
}  // namespace zv::ogp
