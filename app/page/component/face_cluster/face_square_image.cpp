#include "page/component/face_cluster/face_square_image.h"

#include <QImageReader>
#include <QUrl>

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
  const QRect square = QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side).toAlignedRect() & full;
  if (square.isEmpty()) return {};
  reader.setClipRect(square);
  const QImage image = reader.read();
  if (image.isNull()) return {};
  return image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QSize fcHoverPreviewSize(std::optional<int> width, std::optional<int> height) {
  constexpr int kShort = 300;
  if (!width || !height || *height <= 0 || *width <= 0) return {kShort, kShort};
  const double r = double(*width) / *height;
  return r > 1 ? QSize(qRound(kShort * r), kShort) : QSize(kShort, qRound(kShort / r));
}

QString fcHoverPreviewHtml(const QString& photoPath, std::optional<int> width, std::optional<int> height) {
  const QSize s = fcHoverPreviewSize(width, height);
  return QStringLiteral("<img src=\"%1\" width=%2 height=%3>")
      .arg(QUrl::fromLocalFile(photoPath).toString().toHtmlEscaped())
      .arg(s.width())
      .arg(s.height());
}

}  // namespace zv
