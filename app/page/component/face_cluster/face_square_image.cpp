/*
 * Cuts a padded square around a face box out of a photo and scales it to fit an edge length.
 */
#include "page/component/face_cluster/face_square_image.h"

#include <QImageReader>

#include <algorithm>

namespace zv {

namespace {
constexpr double kAvatarMargin = 0.35;
}

QImage fcFaceSquare(const QString& photoPath, const QRectF& box, int edge) {
  if (photoPath.isEmpty() || edge <= 0) return {};
  const double side = std::max(box.width(), box.height()) * (1 + 2 * kAvatarMargin);
  const QPointF centre = box.center();
  QImageReader reader(photoPath);
  const QRect full(QPoint(0, 0), reader.size());
  // A 100 x 60 box gives a side of 170. Clipped at the photo's border the cut is oblong, and so is
  // the result.
  const QRect square = QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side).toAlignedRect() & full;
  if (square.isEmpty()) return {};
  reader.setClipRect(square);
  const QImage image = reader.read();
  if (image.isNull()) return {};
  return image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace zv
