// The ID-photo crop: the largest centred rectangle of an ID-photo size's
// aspect, in whatever image space the caller measures (logical preview
// pixels on screen, preview pixels for a layout tile, source pixels for a
// sheet). The crop never follows the subject.
#pragma once

#include <QRectF>

namespace zv {

// Reals throughout, no rounding. A side that is not positive, of the image
// or of the target, gives the whole image (0, 0, width, height).
QRectF computeIdPhotoCenterCropRect(double imageWidth, double imageHeight, double targetWidthPx, double targetHeightPx);

}  // namespace zv
