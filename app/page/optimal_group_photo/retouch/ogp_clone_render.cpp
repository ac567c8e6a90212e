/*
 * Paints retouch strokes in content coordinates of W x H. A stroke's points become dabs, the dabs
 * a coverage mask built from one brush stamp, and the mask decides where a source shows: the
 * edited picture shifted for clone, the unedited one for erasers, a blurred one for blur.
 * ogpRenderCommittedStrokes paints a whole list into a transparent layer, with the blurs merged at
 * the end; ogpPaintToolDabs paints given dabs inside a limited area. Stamps come from a cache
 * guarded by a mutex, so worker threads can share it.
 */
#include "page/optimal_group_photo/retouch/ogp_clone_render.h"

#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <vector>

#include "service/optimal_group_photo/ogp_clone_stroke_geometry.h"
#include "service/optimal_group_photo/ogp_retouch_stroke_semantics.h"

namespace zv::ogp {
namespace {

// A kind that matches none of these three is painted as a clone stroke.
constexpr int kCloneRenderBlurKind = 2;
constexpr int kCloneRenderEraserKind = 1;
constexpr int kCloneRenderEraserDabsKind = 4;

QImage cloneRenderTransparentLayer(QSize size) {
  QImage layer(size, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  return layer;
}

// Coverage combines by its larger value, as the engine's replay combines
// dabs and strokes: overlapping soft dabs never thicken the rim. [src] is
// white premultiplied (all four channels equal), drawn at [at] in [dst]
// with its alpha scaled by [scale].
void cloneRenderMaxInto(QImage& dst, QPoint at, const QImage& src, double scale) {
  const QRect area = QRect(at, src.size()) & dst.rect();
  if (area.isEmpty()) return;
  const bool whole = scale >= 1.0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    // Moved back by at.x() so that both rows are indexed by the destination's x: with at.x() = 5,
    // in[5] is the first source pixel.
    const auto* in = reinterpret_cast<const quint32*>(src.constScanLine(y - at.y())) - at.x();
    auto* out = reinterpret_cast<quint32*>(dst.scanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) {
      quint32 v = in[x];
      if (!whole) {
        // Alpha 200 at scale 0.5 becomes 100, written to all four bytes so the pixel stays
        // premultiplied white.
        const quint32 a = quint32(std::lround(double(v >> 24) * scale));
        v = (a << 24) | (a << 16) | (a << 8) | a;
      }
      // With four equal bytes the larger word is also the larger coverage: 0x80808080 over
      // 0x40404040 stays 0x80808080 and is not added up.
      if (v > out[x]) out[x] = v;
    }
  }
}

// The engine's kernel: radius ⌈2σ⌉, exp(−j² / 2σ²) normalised.
std::vector<float> cloneRenderGaussKernel(double sigma) {
  // Sigma 3 gives radius 6 and 13 weights; a tiny sigma still gets radius 1.
  const int radius = std::max(1, int(std::ceil(2.0 * sigma)));
  std::vector<float> k(size_t(2 * radius + 1));
  double total = 0;
  for (int j = -radius; j <= radius; ++j) {
    const double w = std::exp(-double(j * j) / (2.0 * sigma * sigma));
    k[size_t(j + radius)] = float(w);
    total += w;
  }
  // The weights add up to 1, so an evenly coloured area keeps its value.
  for (float& w : k) w = float(w / total);
  return k;
}

// One pass over premultiplied ARGB; samples past the edge repeat it.
QImage cloneRenderBlurPass(const QImage& src, const std::vector<float>& kernel, bool horizontal) {
  const int w = src.width();
  const int h = src.height();
  const int radius = int(kernel.size() / 2);
  QImage dst(src.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
    for (int x = 0; x < w; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (int t = -radius; t <= radius; ++t) {
        const int sx = horizontal ? std::clamp(x + t, 0, w - 1) : x;
        const int sy = horizontal ? y : std::clamp(y + t, 0, h - 1);
        const QRgb p = reinterpret_cast<const QRgb*>(src.constScanLine(sy))[sx];
        const float k = kernel[size_t(t + radius)];
        acc[0] += k * float(qRed(p));
        acc[1] += k * float(qGreen(p));
        acc[2] += k * float(qBlue(p));
        acc[3] += k * float(qAlpha(p));
      }
      auto byte = [](float v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
      const int a = byte(acc[3]);
      // The channels are rounded separately, so a colour could end one above alpha; the limit
      // keeps the pixel valid as premultiplied.
      out[x] = qRgba(std::min(byte(acc[0]), a), std::min(byte(acc[1]), a), std::min(byte(acc[2]), a), a);
    }
  }
  return dst;
}

QRectF cloneRenderUnclippedBounds(const QList<QPointF>& dabs, double radius) {
  // Starts as a null rectangle, which a union ignores, so the first dab sets the box.
  QRectF box;
  for (const QPointF& d : dabs) box |= QRectF(d.x() - radius, d.y() - radius, 2 * radius, 2 * radius);
  return box;
}

QRect cloneRenderClipToContent(const QRectF& box, int W, int H) {
  // Rounds outwards to whole pixels before clipping, so a box from 1.2 to 4.7 covers 1 to 5 and no
  // partly covered pixel is lost.
  return box.toAlignedRect() & QRect(0, 0, W, H);
}

// The mask over `bounds` with the source drawn into it (source-in); regions
// cleared; drawn onto the canvas with the opacity.
void cloneRenderMaskedSource(QPainter& canvas, const QImage& source, QPointF sourceOffset, const QList<QPointF>& dabs,
                      const QImage& stamp, const QList<OgpEraserProtectionRegion>& regions, const QRect& bounds, int W,
                      int H, double opacity) {
  QImage layer = cloneRenderTransparentLayer(bounds.size());
  {
    QPainter lp(&layer);
    // From here on everything is drawn in content coordinates, although the layer only covers the
    // bounds.
    lp.translate(-bounds.topLeft());
    ogpPaintBrushMask(lp, dabs, stamp);
    ogpPunchEraserProtectionsFromMask(lp, regions);
    // The source takes over the alpha already in the layer, so mask and protected regions have to
    // be finished first: where they left nothing, the source stays invisible.
    lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    lp.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The raster is stretched to W x H, so it may have been decoded at another size than the
    // canvas works in.
    lp.drawImage(QRectF(sourceOffset, QSizeF(W, H)), source);
  }
  canvas.save();
  // Multiplied into the opacity the canvas already has instead of replacing it.
  canvas.setOpacity(canvas.opacity() * std::clamp(opacity, 0.0, 1.0));
  canvas.drawImage(bounds.topLeft(), layer);
  canvas.restore();
}

}  // namespace

int ogpBrushStampSide(double radius) {
  // An infinite or NaN radius counts as 0, which ends at the smallest side, 3.
  const double r = std::isfinite(radius) ? std::max(0.0, radius) : 0.0;
  // Radius 10.2 gives 2 * 11 + 1 = 23. The side is odd, limits included, so a middle pixel exists;
  // capping before the conversion keeps the value within int.
  return std::clamp(2 * int(std::ceil(std::min(r, 8191.0))) + 1, 3, 8191);
}

QByteArray ogpBrushStampPixels(double radius, double hardness) {
  const int side = ogpBrushStampSide(radius);
  const double centre = side / 2.0;
  // All bytes start at 255, so the loop only writes alpha and the colour stays white, not
  // premultiplied.
  QByteArray out(qsizetype(side) * side * 4, char(255));
  auto* p = reinterpret_cast<uchar*>(out.data());
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) {
      // Measured between pixel centres: with side 23 the centre is 11.5, and pixel 11, whose
      // centre is also 11.5, has distance 0.
      const double d = std::hypot(j + 0.5 - centre, i + 0.5 - centre);
      const double a = std::round(ogpPsBrushCoverage(d, radius, hardness) * 255.0);
      p[(size_t(i) * side + j) * 4 + 3] = uchar(std::clamp(a, 0.0, 255.0));
    }
  }
  return out;
}

QImage ogpBrushStampImage(double radius, double hardness) {
  const int side = ogpBrushStampSide(radius);
  const QByteArray rgba = ogpBrushStampPixels(radius, hardness);
  // This image only borrows the bytes of rgba; the conversion makes pixels of its own, so the
  // result outlives the array. Premultiplying also makes the four channels equal, as
  // cloneRenderMaxInto requires.
  QImage straight(reinterpret_cast<const uchar*>(rgba.constData()), side, side, side * 4, QImage::Format_RGBA8888);
  return straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QFuture<QImage> ogpDecodeBrushStamp(double radius, double hardness) {
  return QtConcurrent::run([radius, hardness] { return ogpBrushStampImage(radius, hardness); });
}

// The state sits behind a shared pointer so that a render still running on the pool can store its
// stamp even after the cache object is gone.
OgpBrushStampCache::OgpBrushStampCache() : state_(std::make_shared<State>()) {}

QString OgpBrushStampCache::keyFor(double radius, double hardness) {
  // Radii that agree to two decimals share a stamp: 10.001 and 10.004 both give "10.00", and the
  // one stored is used for both.
  return QString::number(radius, 'f', 2) + QLatin1Char('_') + QString::number(hardness, 'f', 4);
}

QFuture<QImage> OgpBrushStampCache::get(double radius, double hardness) {
  const QString key = keyFor(radius, hardness);
  {
    // Locked for the lookup only; rendering a large stamp under the lock would hold up every other
    // user of the cache.
    QMutexLocker lock(&state_->mutex);
    const auto it = state_->stamps.constFind(key);
    if (it != state_->stamps.constEnd()) return QtFuture::makeReadyFuture(it.value());
  }
  // Two misses for one key at the same time both render, and the later insert replaces the earlier
  // stamp.
  return QtConcurrent::run([state = state_, key, radius, hardness] {
    QImage stamp = ogpBrushStampImage(radius, hardness);
    QMutexLocker lock(&state->mutex);
    state->stamps.insert(key, stamp);
    return stamp;
  });
}

// The blocking form of get: a miss is rendered on the calling thread, so it suits code that
// already runs on a worker.
QImage OgpBrushStampCache::getNow(double radius, double hardness) {
  const QString key = keyFor(radius, hardness);
  {
    QMutexLocker lock(&state_->mutex);
    const auto it = state_->stamps.constFind(key);
    if (it != state_->stamps.constEnd()) return it.value();
  }
  QImage stamp = ogpBrushStampImage(radius, hardness);
  QMutexLocker lock(&state_->mutex);
  state_->stamps.insert(key, stamp);
  return stamp;
}

void OgpBrushStampCache::dispose() {
  QMutexLocker lock(&state_->mutex);
  state_->stamps.clear();
}

int OgpBrushStampCache::size() const {
  QMutexLocker lock(&state_->mutex);
  return int(state_->stamps.size());
}

QRect ogpStrokeBounds(const QList<QPointF>& dabs, double radius, int W, int H) {
  // Written as a negation so that a NaN radius is refused too. The empty rectangle returned here
  // tells callers that there is nothing to paint.
  if (dabs.isEmpty() || !(radius > 0)) return {};
  return cloneRenderClipToContent(cloneRenderUnclippedBounds(dabs, radius), W, H);
}

void ogpPaintBrushMask(QPainter& canvas, const QList<QPointF>& dabs, const QImage& stamp) {
  if (stamp.isNull() || dabs.isEmpty() || !canvas.device()) return;
  const QImage s = stamp.format() == QImage::Format_ARGB32_Premultiplied
                       ? stamp
                       : stamp.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int side = s.width();
  // Side 23 gives 11.5, so a dab at x = 20 starts at ceil(8.5) = 9 and its middle pixel, 9 + 11,
  // is 20.
  const double half = side / 2.0;
  // Placed on whole pixels as the engine's replay reads its stamp.
  auto origin = [half](const QPointF& d) { return QPoint(int(std::ceil(d.x() - half)), int(std::ceil(d.y() - half))); };
  QRect box;
  for (const QPointF& d : dabs) box |= QRect(origin(d), s.size());
  // Only what the canvas can show is built.
  const QRect device(0, 0, canvas.device()->width(), canvas.device()->height());
  // Maps the device back into content coordinates: a 40 x 30 layer translated by (-100, -50) shows
  // the area from (100, 50), so a long stroke needs no mask beyond that.
  box &= canvas.transform().inverted().mapRect(device);
  if (box.isEmpty()) return;
  QImage mask = cloneRenderTransparentLayer(box.size());
  // The dabs are joined by their maximum in a separate mask and drawn once; drawing them one by
  // one would add up their soft rims.
  for (const QPointF& d : dabs) cloneRenderMaxInto(mask, origin(d) - box.topLeft(), s, 1.0);
  canvas.save();
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // The mask already lies on whole pixels, and smoothing would change its coverage.
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  canvas.drawImage(box.topLeft(), mask);
  canvas.restore();
}

void ogpPunchEraserProtectionsFromMask(QPainter& canvas, const QList<OgpEraserProtectionRegion>& regions) {
  if (regions.isEmpty()) return;
  canvas.save();
  // Removes coverage wherever the shape is drawn; only the brush's full alpha matters, not its
  // colour.
  canvas.setCompositionMode(QPainter::CompositionMode_DestinationOut);
  // Without antialiasing a pixel is either protected or not, so no half-erased seam appears along
  // the edge.
  canvas.setRenderHint(QPainter::Antialiasing, false);
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(Qt::white);
  for (const OgpEraserProtectionRegion& r : regions) {
    if (r.shape == OgpEraserProtectionShape::rect)
      canvas.drawRect(r.rect);
    else
      canvas.drawEllipse(r.rect);
  }
  canvas.restore();
}

void ogpPaintCloneStroke(QPainter& canvas, const QImage& image, const QList<QPointF>& points, QPointF source,
                         const QImage& stamp, int W, int H, double radius, double opacity) {
  if (points.isEmpty() || !(radius > 0) || image.isNull()) return;
  const QList<QPointF> dabs = cloneStrokeDabCenters(points, radius);
  const QRect bounds = ogpStrokeBounds(dabs, radius, W, H);
  if (bounds.isEmpty()) return;
  // The offset puts the source point under the first dab: source (100, 50) and first dab (160, 80)
  // shift the picture by (60, 30), and the whole stroke keeps that shift.
  cloneRenderMaskedSource(canvas, image, dabs.first() - source, dabs, stamp, {}, bounds, W, H, opacity);
}

void ogpPaintEraserStroke(QPainter& canvas, const QImage& unedited, const QList<QPointF>& points, const QImage& stamp,
                          const QList<OgpEraserProtectionRegion>& regions, int W, int H, double radius,
                          double opacity) {
  if (points.isEmpty() || !(radius > 0)) return;
  // The points are a path here and are turned into dabs first; ogpPaintEraserDabs takes positions
  // that already are dabs.
  ogpPaintEraserDabs(canvas, unedited, cloneStrokeDabCenters(points, radius), stamp, regions, W, H, radius, opacity);
}

void ogpPaintEraserDabs(QPainter& canvas, const QImage& unedited, const QList<QPointF>& dabs, const QImage& stamp,
                        const QList<OgpEraserProtectionRegion>& regions, int W, int H, double radius, double opacity) {
  if (unedited.isNull()) return;
  const QRect bounds = ogpStrokeBounds(dabs, radius, W, H);
  if (bounds.isEmpty()) return;
  // A zero offset lays the unedited picture exactly over the edited one, so erasing restores each
  // pixel in its own place.
  cloneRenderMaskedSource(canvas, unedited, QPointF(0, 0), dabs, stamp, regions, bounds, W, H, opacity);
}

void ogpPaintBlurStroke(QPainter& canvas, const QImage& blurSource, const QList<QPointF>& points, const QImage& stamp,
                        const QImage* committed, int W, int H, double radius, double strength) {
  if (points.isEmpty() || !(radius > 0) || blurSource.isNull()) return;
  const QList<QPointF> dabs = cloneStrokeDabCenters(points, radius);
  const QRect bounds = ogpStrokeBounds(dabs, radius, W, H);
  if (bounds.isEmpty()) return;
  QImage mask = cloneRenderTransparentLayer(bounds.size());
  {
    QPainter mp(&mask);
    mp.translate(-bounds.topLeft());
    ogpPaintBrushMask(mp, dabs, stamp);
  }
  // Strength acts twice: it selects the sigma and, clamped to 0..1, weighs the blurred picture
  // against what lies beneath.
  ogpPaintBlurMasked(canvas, blurSource, bounds, mask, committed, W, H, ogpBlurSigmaForStrength(strength),
                     std::clamp(strength, 0.0, 1.0));
}

void ogpPaintBlurMasked(QPainter& canvas, const QImage& blurSource, const QRect& bounds, const QImage& mask,
                        const QImage* committed, int W, int H, double sigma, double weight) {
  const double w = std::clamp(weight, 0.0, 1.0);
  if (bounds.isEmpty() || blurSource.isNull() || !(w > 0) || !(sigma > 0)) return;
  const std::vector<float> kernel = cloneRenderGaussKernel(sigma);
  const int margin = int(kernel.size() / 2);
  // The margin lets pixels at the rim of the stroke blur with their real neighbours; sigma 3 adds
  // 6 pixels on each side. At the picture's own edge the area is cut, and the blur repeats the
  // edge pixel there.
  const QRect area = bounds.adjusted(-margin, -margin, margin, margin) & QRect(0, 0, W, H);
  // The picture as it shows under the stroke: the source, then the strokes before.
  QImage picture(area.size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  {
    QPainter pp(&picture);
    pp.translate(-area.topLeft());
    pp.setRenderHint(QPainter::SmoothPixmapTransform, true);
    pp.drawImage(QRectF(0, 0, W, H), blurSource);
    // Drawn unscaled from the origin, so the committed layer has to be in content pixels, as
    // ogpRenderCommittedStrokes makes it.
    if (committed && !committed->isNull()) pp.drawImage(QPoint(0, 0), *committed);
  }
  // A Gaussian splits into a horizontal and a vertical pass, so 13 weights cost 26 reads per pixel
  // instead of 169.
  const QImage blurred = cloneRenderBlurPass(cloneRenderBlurPass(picture, kernel, true), kernel, false);
  QImage layer = cloneRenderTransparentLayer(bounds.size());
  // Position of the bounds inside the blurred area: 6 for a margin of 6, but only 2 when the
  // bounds start 2 pixels from the picture's edge.
  const QPoint shift = bounds.topLeft() - area.topLeft();
  // The first mask pixel belongs to the top left of the bounds; a mask smaller than the bounds
  // ends the loops early.
  for (int y = 0; y < bounds.height() && y < mask.height(); ++y) {
    const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(blurred.constScanLine(y + shift.y()));
    auto* out = reinterpret_cast<QRgb*>(layer.scanLine(y));
    for (int x = 0; x < bounds.width() && x < mask.width(); ++x) {
      // Mask 128 with weight 0.5 gives about 0.25.
      const double a = qAlpha(m[x]) / 255.0 * w;
      if (!(a > 0)) continue;
      const QRgb p = b[x + shift.x()];
      auto scaled = [a](int v) { return int(std::lround(v * a)); };
      // The blurred pixel is already premultiplied, so scaling all four channels by the same
      // factor keeps it so.
      out[x] = qRgba(scaled(qRed(p)), scaled(qGreen(p)), scaled(qBlue(p)), scaled(qAlpha(p)));
    }
  }
  canvas.drawImage(bounds.topLeft(), layer);
}

void ogpPaintMergedBlurStrokes(QPainter& canvas, const QImage& blurSource, const QList<OgpCloneStampStroke>& blurs,
                               const std::function<QImage(double radius, double hardness)>& stampFor,
                               const QImage* committed, int W, int H) {
  struct KeptBlur {
    QList<QPointF> dabs;
    QImage stamp;
    double radius = 0;
    double opacity = 0;
  };
  QList<KeptBlur> kept;
  QRectF box;
  double sum = 0;
  for (const OgpCloneStampStroke& s : blurs) {
    const QList<QPointF> points = cloneStrokePoints(s);
    // Skipped strokes are left out of the average below as well, since only kept ones add to sum.
    if (points.isEmpty() || !(s.brushRadius > 0)) continue;
    const QList<QPointF> dabs = cloneStrokeDabCenters(points, s.brushRadius);
    if (dabs.isEmpty()) continue;
    const double o = std::clamp(s.opacity, 0.0, 1.0);
    box |= cloneRenderUnclippedBounds(dabs, s.brushRadius);
    kept.append({dabs, stampFor(s.brushRadius, s.hardness), s.brushRadius, o});
    sum += o;
  }
  if (kept.isEmpty()) return;
  const QRect bounds = cloneRenderClipToContent(box, W, H);
  if (bounds.isEmpty()) return;
  QImage mask = cloneRenderTransparentLayer(bounds.size());
  for (const KeptBlur& k : kept) {
    // Each stroke gets a mask just large enough for itself, which cloneRenderMaxInto then places
    // inside the common bounds.
    const QRect own = ogpStrokeBounds(k.dabs, k.radius, W, H);
    if (own.isEmpty()) continue;
    QImage one = cloneRenderTransparentLayer(own.size());
    {
      QPainter op(&one);
      op.translate(-own.topLeft());
      ogpPaintBrushMask(op, k.dabs, k.stamp);
    }
    // Opacity is applied before the maximum is taken: where strokes of 0.4 and 0.8 overlap fully,
    // the mask holds 0.8, while the single blur uses the sigma for their average, 0.6.
    cloneRenderMaxInto(mask, own.topLeft() - bounds.topLeft(), one, k.opacity);
  }
  // Each stroke's opacity is in the mask already; the blend adds no second factor.
  ogpPaintBlurMasked(canvas, blurSource, bounds, mask, committed, W, H, ogpBlurSigmaForStrength(sum / kept.size()),
                     1.0);
}

void ogpPaintToolDabs(QPainter& canvas, int kind, const OgpStrokeRasters& rasters, const QImage* committed,
                      const QList<QPointF>& dabs, QPointF cloneOffset, const QImage& stamp,
                      const QList<OgpEraserProtectionRegion>& regions, int W, int H, double radius, double opacity,
                      const QRect& within) {
  // Limits the work to the area asked for; an empty one paints nothing.
  const QRect bounds = ogpStrokeBounds(dabs, radius, W, H) & within;
  if (bounds.isEmpty()) return;
  if (kind == kCloneRenderBlurKind) {
    if (rasters.blur().isNull()) return;
    QImage mask = cloneRenderTransparentLayer(bounds.size());
    {
      QPainter mp(&mask);
      mp.translate(-bounds.topLeft());
      ogpPaintBrushMask(mp, dabs, stamp);
    }
    // Same use of the opacity as in ogpPaintBlurStroke, so dabs painted here look like the
    // finished stroke.
    ogpPaintBlurMasked(canvas, rasters.blur(), bounds, mask, committed, W, H, ogpBlurSigmaForStrength(opacity),
                       std::clamp(opacity, 0.0, 1.0));
  } else if (kind == kCloneRenderEraserKind || kind == kCloneRenderEraserDabsKind) {
    if (rasters.unedited.isNull()) return;
    cloneRenderMaskedSource(canvas, rasters.unedited, QPointF(0, 0), dabs, stamp, regions, bounds, W, H, opacity);
  } else {
    if (rasters.intermediate.isNull()) return;
    // The offset comes ready from the caller and is not taken from the first dab, so painting only
    // part of a stroke keeps the same shift.
    cloneRenderMaskedSource(canvas, rasters.intermediate, cloneOffset, dabs, stamp, {}, bounds, W, H, opacity);
  }
}

void ogpPaintRetouchStroke(QPainter& canvas, const OgpCloneStampStroke& stroke, const QImage& image,
                           const QImage& blurSource, const QImage* unedited, const QImage& stamp, int W, int H) {
  const QList<QPointF> points = cloneStrokePoints(stroke);
  if (stroke.kind == kCloneRenderBlurKind) {
    // No committed layer is passed, so this blur sees the source alone. Lists of strokes take the
    // merged path in ogpRenderCommittedStrokes instead.
    ogpPaintBlurStroke(canvas, blurSource, points, stamp, nullptr, W, H, stroke.brushRadius, stroke.opacity);
  } else if (stroke.kind == kCloneRenderEraserDabsKind) {
    // The stored points already are the dabs, so they go in as they are; spacing them again would
    // move them. Without an unedited raster the stroke is left out.
    if (unedited && !points.isEmpty())
      ogpPaintEraserDabs(canvas, *unedited, points, stamp, stroke.protectionRegions, W, H, stroke.brushRadius,
                         stroke.opacity);
  } else if (stroke.kind == kCloneRenderEraserKind) {
    if (unedited)
      ogpPaintEraserStroke(canvas, *unedited, points, stamp, stroke.protectionRegions, W, H, stroke.brushRadius,
                           stroke.opacity);
  } else {
    ogpPaintCloneStroke(canvas, image, points, QPointF(stroke.sourceX, stroke.sourceY), stamp, W, H,
                        stroke.brushRadius, stroke.opacity);
  }
}

QImage ogpRenderCommittedStrokes(const QList<OgpCloneStampStroke>& strokes, const OgpStrokeRasters& rasters,
                                 OgpBrushStampCache& stamps, int W, int H, const std::function<bool()>& stop) {
  if (W <= 0 || H <= 0) return {};
  QImage out = cloneRenderTransparentLayer(QSize(W, H));
  const QImage* unedited = rasters.unedited.isNull() ? nullptr : &rasters.unedited;
  QList<OgpCloneStampStroke> blurs;
  {
    QPainter p(&out);
    for (const OgpCloneStampStroke& s : strokes) {
      // Blurs are set aside and painted after all other strokes, wherever they stand in the list,
      // because they blur the picture those strokes leave.
      if (s.kind == kCloneRenderBlurKind) {
        blurs.append(s);
        continue;
      }
      // Asked before each stroke, not within one. A stopped render returns a null image, so a
      // half-painted layer cannot pass for a result.
      if (stop && stop()) return {};
      ogpPaintRetouchStroke(p, s, rasters.intermediate, rasters.blur(), unedited,
                            stamps.getNow(s.brushRadius, s.hardness), W, H);
    }
  }
  if (blurs.isEmpty()) return out;
  if (stop && stop()) return {};
  // Shares its pixels with out until the painter below writes and out detaches, so the blur reads
  // the strokes as they were before it. The first painter has to be finished by then, which its
  // own scope ensures.
  const QImage others = out;
  QPainter p(&out);
  ogpPaintMergedBlurStrokes(p, rasters.blur(), blurs,
                            [&stamps](double r, double h) { return stamps.getNow(r, h); }, &others, W, H);
  return out;
}

void ogpPaintBrushTip(QPainter& canvas, QPointF centre, double radius, double hardness) {
  if (!(radius > 0)) return;
  const double h = std::clamp(hardness, 0.0, 1.0);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setPen(Qt::NoPen);
  // Nearly hard tips are filled plainly; at hardness 1 the transparent stop below would replace
  // the white one at the same position and turn the hard tip into a soft one.
  if (h >= 0.99) {
    canvas.setBrush(Qt::white);
  } else {
    QRadialGradient g(centre, radius);
    g.setColorAt(0, Qt::white);
    // White reaches out to the hardness and then fades to the rim: with hardness 0.5 and radius 20
    // the tip is solid up to 10 and about half covered at 15.
    g.setColorAt(h, Qt::white);
    g.setColorAt(1, QColor(255, 255, 255, 0));
    canvas.setBrush(g);
  }
  canvas.drawEllipse(centre, radius, radius);
  canvas.restore();
}

}  // namespace zv::ogp
