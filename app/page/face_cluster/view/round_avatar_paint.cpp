#include "page/face_cluster/view/round_avatar_paint.h"

#include "constants/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zv::fc {

bool fcPaintRoundImage(QPainter& p, const QRectF& circle, const QImage& image) {
  p.setPen(Qt::NoPen);
  p.setBrush(theme::white(0.1));
  p.drawEllipse(circle);
  if (image.isNull()) return false;
  QPainterPath round;
  round.addEllipse(circle);
  p.save();
  p.setClipPath(round);
  const QSizeF fitted = QSizeF(image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
  p.drawImage(QRectF(circle.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
  p.restore();
  return true;
}

void fcPaintCircleBadge(QPainter& p, const QRectF& circle, const QString& text) {
  if (text.isEmpty()) return;
  p.setFont(theme::font(9));
  const int w = std::max(16, p.fontMetrics().horizontalAdvance(text) + 8);
  const QRectF b(circle.right() - w + 6, circle.bottom() - 14, w, 16);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 200));
  p.drawRoundedRect(b, 8, 8);
  p.setPen(Qt::white);
  p.drawText(b, Qt::AlignCenter, text);
}

}  // namespace zv::fc
