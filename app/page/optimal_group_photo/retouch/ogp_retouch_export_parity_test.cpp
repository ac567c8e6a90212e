// Strokes drawn on the preview and exported through the engine's stroke
// replay: an eraser with a protection ellipse on a full-size photo keeps the
// protected area as the preview shows it, and soft clone, eraser and blur
// strokes at half opacity export with the rim the preview showed.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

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

// A textured photo for the small parity runs: grey stripes the blur
// softens, on a colour ramp the clone and eraser move. The stripes change
// brightness only, which a JPEG keeps.
QImage parityTexture(int w, int h, bool original) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int stripe = (x / 4) % 2 ? 40 : 0;
      row[x] = original ? qRgb(200 - stripe, 90 - stripe / 2, 60 + y * 120 / h)
                        : qRgb(40 + x * 120 / w + stripe, 120 + stripe, 110 + stripe);
    }
  }
  return img;
}

TEST(OgpRetouchExportParity, SoftStrokesAtHalfOpacityExportWithTheRimThePreviewShowed) {
  if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  constexpr int W = 420, H = 300;
  QTemporaryDir dir;
  const QString editedPath = dir.filePath(QStringLiteral("edited.png"));
  const QString originalPath = dir.filePath(QStringLiteral("original.png"));
  const QImage edited = parityTexture(W, H, false).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage original = parityTexture(W, H, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_TRUE(edited.save(editedPath));
  ASSERT_TRUE(original.save(originalPath));
  OptimalGroupPhotoService service;
  OgpBrushStampCache stamps;
  const struct {
    const char* name;
    int kind;
  } kinds[] = {{"clone", 0}, {"eraser", 1}, {"blur", 2}};
  for (const auto& k : kinds) {
    for (double hardness : {0.0, 0.5, 1.0}) {
      SCOPED_TRACE(::testing::Message() << k.name << " at hardness " << hardness);
      OgpCloneStampStroke stroke;
      stroke.kind = k.kind;
      // A drag with a bend, so dabs overlap along the line and at the corner.
      stroke.points = {90, 120, 200, 130, 250, 210};
      stroke.brushRadius = 36;
      stroke.hardness = hardness;
      stroke.opacity = 0.5;
      stroke.sourceX = 150;
      stroke.sourceY = 60;
      stroke.commitSeq = 1;
      const QImage picture = ogpRenderCommittedStrokes({stroke}, {edited, {}, original}, stamps, W, H);
      QImage preview = edited;
      {
        QPainter p(&preview);
        p.drawImage(0, 0, picture);
      }
      const QString out = dir.filePath(QStringLiteral("export_%1_%2.jpg").arg(k.kind).arg(hardness));
      ASSERT_EQ(testing_engine::await(service.cloneStampApply(editedPath, originalPath, {stroke.toBridge()}, out, 100, W, H)),
                out);
      const QImage exported = QImage(out).convertToFormat(QImage::Format_RGB32);
      ASSERT_EQ(exported.size(), preview.size());
      // Over the pixels the stroke changed, the export and the preview agree
      // within what a JPEG at quality 100 and 8-bit stamps leave.
      long long sum = 0;
      int changed = 0, far = 0, worst = 0;
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
          if (parityGap(preview.pixel(x, y), edited.pixel(x, y)) == 0 &&
              parityGap(exported.pixel(x, y), edited.pixel(x, y)) <= 3)
            continue;
          const int gap = parityGap(exported.pixel(x, y), preview.pixel(x, y));
          sum += gap;
          ++changed;
          far += gap > 12;
          worst = std::max(worst, gap);
        }
      }
      ASSERT_GT(changed, 1000);
      const double mean = double(sum) / changed;
      std::printf("[parity] %s hardness %.1f: %d pixels changed, mean gap %.2f, %d beyond 12, worst %d\n", k.name,
                  hardness, changed, mean, far, worst);
      // A hard brush's edge falls a pixel apart here and there, as in the
      // test above; a soft rim must agree throughout.
      const bool hard = hardness >= 1;
      EXPECT_LT(mean, hard ? 4.0 : 2.5);
      EXPECT_LT(far, hard ? changed / 20 : changed / 200);
      // No single pixel may stray: at half opacity a hard edge a pixel apart
      // is off by part of the step it blends, and a soft rim by JPEG noise.
      EXPECT_LE(worst, hard ? 40 : 12);
      if (HasFailure()) {
        preview.save(QStringLiteral(ZV_TEST_TMP_DIR "/ogp_parity_preview_%1_%2.png").arg(k.name).arg(hardness));
        exported.save(QStringLiteral(ZV_TEST_TMP_DIR "/ogp_parity_export_%1_%2.png").arg(k.name).arg(hardness));
      }
    }
  }
}

}  // namespace
}  // namespace zv::ogp
