// Retouch strokes turned into pixels, in preview content pixels (the photo's
// preview size W × H before zoom). A painter handed in may carry any view
// transform; every function leaves its save stack as it found it.
//
// Clone and eraser strokes paint the brush mask of their dabs, then the
// source under it (source-in), and draw that layer with the stroke's opacity.
// Blur blends the blurred picture in with weight coverage × opacity: live,
// committed and the engine's export replay weigh it the same, and committed
// blur strokes share one sigma from their mean opacity.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPointF>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "data/optimal_group_photo/ogp_clone_stamp_stroke.h"
#include "data/optimal_group_photo/ogp_eraser_protection_region.h"

class QPainter;

namespace zv::ogp {

// Stamp side in pixels: 2 × ⌈radius⌉ + 1 within 3..8191, always odd.
int ogpBrushStampSide(double radius);

// side × side × 4 bytes, rows top to bottom, R = G = B = 255 and A the brush
// coverage at each pixel centre × 255, rounded.
QByteArray ogpBrushStampPixels(double radius, double hardness);

// The stamp as a premultiplied image (only its alpha is used).
QImage ogpBrushStampImage(double radius, double hardness);

// Built off the calling thread.
QFuture<QImage> ogpDecodeBrushStamp(double radius, double hardness);

// Stamps by radius (2 decimals) and hardness (4 decimals), kept until
// dispose(). Safe to use from a worker: the state is shared and locked.
class OgpBrushStampCache {
 public:
  OgpBrushStampCache();
  static QString keyFor(double radius, double hardness);
  // Ready at once when cached; else built off the calling thread.
  QFuture<QImage> get(double radius, double hardness);
  // Builds on the calling thread on a miss (for workers).
  QImage getNow(double radius, double hardness);
  void dispose();
  int size() const;

 private:
  struct State {
    mutable QMutex mutex;
    QHash<QString, QImage> stamps;
  };
  std::shared_ptr<State> state_;
};

// Union of the 2r squares around the dabs, within 0..W × 0..H; empty when
// nothing of it lies inside.
QRect ogpStrokeBounds(const QList<QPointF>& dabs, double radius, int W, int H);

// Every dab draws the stamp unscaled; overlapping dabs keep the larger
// coverage, as the engine's replay does, so the exported file shows a soft
// rim as the preview did. Content coordinates.
void ogpPaintBrushMask(QPainter& canvas, const QList<QPointF>& dabs, const QImage& stamp);

// Clears the mask inside every region (the rectangle, or the ellipse in it),
// without smoothing.
void ogpPunchEraserProtectionsFromMask(QPainter& canvas, const QList<OgpEraserProtectionRegion>& regions);

// The pixels around `source` appear around the stroke's first dab.
void ogpPaintCloneStroke(QPainter& canvas, const QImage& image, const QList<QPointF>& points, QPointF source,
                         const QImage& stamp, int W, int H, double radius, double opacity);

// Brings back the unedited photo under the brush, not inside the regions.
void ogpPaintEraserStroke(QPainter& canvas, const QImage& unedited, const QList<QPointF>& points, const QImage& stamp,
                          const QList<OgpEraserProtectionRegion>& regions, int W, int H, double radius,
                          double opacity);
void ogpPaintEraserDabs(QPainter& canvas, const QImage& unedited, const QList<QPointF>& dabs, const QImage& stamp,
                        const QList<OgpEraserProtectionRegion>& regions, int W, int H, double radius, double opacity);

// Blurs the picture under the brush: the blur source with `committed` over
// it (when given, W × H), weight coverage × strength.
void ogpPaintBlurStroke(QPainter& canvas, const QImage& blurSource, const QList<QPointF>& points, const QImage& stamp,
                        const QImage* committed, int W, int H, double radius, double strength);

// The blurred picture blended over `bounds` with the mask's alpha × weight:
// each pixel becomes P + m × weight × (blur(P) − P).
void ogpPaintBlurMasked(QPainter& canvas, const QImage& blurSource, const QRect& bounds, const QImage& mask,
                        const QImage* committed, int W, int H, double sigma, double weight);

// All blur strokes of an image in one pass, drawn after the other strokes:
// one sigma from the mean opacity; each stroke's mask carries its opacity.
void ogpPaintMergedBlurStrokes(QPainter& canvas, const QImage& blurSource, const QList<OgpCloneStampStroke>& blurs,
                               const std::function<QImage(double radius, double hardness)>& stampFor,
                               const QImage* committed, int W, int H);

// The rasters the strokes draw from; sized W × H or drawn scaled into it.
struct OgpStrokeRasters {
  QImage intermediate;  // the photo with its face edits, without strokes
  QImage blurSource;    // null: the intermediate image
  QImage unedited;      // null: eraser strokes draw nothing
  const QImage& blur() const { return blurSource.isNull() ? intermediate : blurSource; }
};

// The dabs of one stroke drawn by its kind (clone from the image at
// `cloneOffset`, eraser from the unedited photo without the regions, blur
// over `committed`), only inside `within`: the live brush passes the area
// that changed and the dabs that reach it, so the pixels there are those of
// the whole stroke.
void ogpPaintToolDabs(QPainter& canvas, int kind, const OgpStrokeRasters& rasters, const QImage* committed,
                      const QList<QPointF>& dabs, QPointF cloneOffset, const QImage& stamp,
                      const QList<OgpEraserProtectionRegion>& regions, int W, int H, double radius, double opacity,
                      const QRect& within);

// One committed stroke by its kind: 2 blur, 1 eraser, 4 eraser at each point,
// every other kind a clone from (source_x, source_y). Eraser kinds draw
// nothing without the unedited photo; an eraser keeps its own regions.
void ogpPaintRetouchStroke(QPainter& canvas, const OgpCloneStampStroke& stroke, const QImage& image,
                           const QImage& blurSource, const QImage* unedited, const QImage& stamp, int W, int H);

// Every committed stroke of a photo on a transparent W × H image: the
// others in order, then the blur strokes together. Null when `stop` turns
// true on the way (a newer rebuild started).
QImage ogpRenderCommittedStrokes(const QList<OgpCloneStampStroke>& strokes, const OgpStrokeRasters& rasters,
                                 OgpBrushStampCache& stamps, int W, int H, const std::function<bool()>& stop = {});

// Brush tip preview: a white disc, solid up to hardness × radius and fading
// evenly to nothing at the radius (solid from hardness 0.99). Antialiased.
void ogpPaintBrushTip(QPainter& canvas, QPointF centre, double radius, double hardness);

}  // namespace zv::ogp
