/*
 * Paints the card that asks for a new project and runs its callback on a left click. The fill
 * depends on the hover state at the time of painting, so the look follows the mouse through
 * repaints alone.
 */
#include "page/component/project_pane/project_create_card.h"

#include <QMouseEvent>
#include <QPainter>

#include "constants/theme.h"

namespace zv {

ProjectCreateCard::ProjectCreateCard(const QString& objectName, QSize size, double cornerRadius,
                                     std::function<void()> onCreate, QWidget* parent)
    : QWidget(parent), corner_radius_(cornerRadius), on_create_(std::move(onCreate)) {
  setObjectName(objectName);
  setFixedSize(size);
  setCursor(Qt::PointingHandCursor);
  // Has Qt repaint the card when the mouse enters or leaves; without it the fill could keep its
  // old brightness.
  setAttribute(Qt::WA_Hover);
}

void ProjectCreateCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::white(underMouse() ? 0.1 : 0.05));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), corner_radius_, corner_radius_);
  // Raised by 12 to leave room for the caption: at a height of 120 the plus is centred at 48 and
  // reaches from 34 to 62, and the caption takes 72 to 96.
  const QPointF c(width() / 2.0, height() / 2.0 - 12);
  p.setPen(QPen(theme::white(0.8), 2));
  p.drawLine(c - QPointF(14, 0), c + QPointF(14, 0));
  p.drawLine(c - QPointF(0, 14), c + QPointF(0, 14));
  p.setPen(theme::white(0.8));
  p.setFont(theme::font(14));
  p.drawText(QRectF(0, c.y() + 24, width(), 24), Qt::AlignCenter, QStringLiteral("创建项目"));
}

void ProjectCreateCard::mouseReleaseEvent(QMouseEvent* event) {
  // The release comes to the pressed widget even when the mouse has left it, so dragging off the
  // card before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_create_) on_create_();
}

}  // namespace zv

#include "moc_project_create_card.cpp"
