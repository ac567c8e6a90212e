#include "data/id_photo/id_photo_crop.h"

namespace zv {

QRectF computeIdPhotoCenterCropRect(double imageWidth, double imageHeight, double targetWidthPx, double targetHeightPx) {
  if (imageWidth <= 0 || imageHeight <= 0 || targetWidthPx <= 0 || targetHeightPx <= 0) {
    return QRectF(0, 0, imageWidth, imageHeight);
  }
  const double ratio = targetWidthPx / targetHeightPx;
  double w = imageWidth, h = imageHeight;
  if (imageWidth / imageHeight > ratio) {
    w = ratio * imageHeight;
  } else {
    h = imageWidth / ratio;
  }
  return QRectF((imageWidth - w) * 0.5, (imageHeight - h) * 0.5, w, h);
}

}  // namespace zv
