// What the retouch preview's stage shows and how: the picture (retouched or
// original), its size in content units, and the crop, mirror, quarter turns
// and straightening applied for display (the engine renders uncropped).
#pragma once

#include <QImage>
#include <QPainter>
#include <QSizeF>

#include <optional>

#include "data/portrait_retouch/pr_retouch_events.h"

namespace zv {

// The photo's size with its long side limited to 2000, divided by `dpr`.
QSizeF prPreviewSizeFromOriginal(double width, double height, double dpr);

struct PrPreviewContent {
  QImage image;  // drawn scaled into `baseSize`
  QSizeF baseSize;  // before the transform
  PrCropTransform transform;  // flips, turns and angle applied
  bool cropToRect = false;  // cut to the transform's rectangle (outside crop mode)

  // After the turns (odd turns swap the sides) and, when cropping, the crop.
  QSizeF size() const;
  // Paints in content units, (0, 0) being the top-left of size().
  void paint(QPainter& painter) const;
};

struct PrPreviewInputs {
  QImage retouched;  // null when no retouched image exists
  QImage original;  // null while not loaded
  bool wantsOriginal = false;  // compare held and a photo path is set
  std::optional<QSize> photoSize;  // from the photo's dimensions
  bool awaitingFirstImage = false;
  bool cropMode = false;
  PrCropTransform liveCrop;
  PrCropTransform appliedCrop;
  double devicePixelRatio = 1.0;
};

// None when the stage stays black (no retouched image and the photo's size
// is unknown or the photo is still awaiting its first image).
std::optional<PrPreviewContent> resolvePrPreviewContent(const PrPreviewInputs& in);

}  // namespace zv
