/*
 * Draws the import square and stacks it above its hint line. Entering and leaving only switch the
 * hover flag and repaint, and painting picks the line brightness from that flag. A left release
 * inside the square calls the callback given at construction, which may be empty.
 */
#include "page/portrait_retouch/view/pr_upload_area.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zv {

PrUploadSquare::PrUploadSquare(std::function<void(const QPoint& globalPos)> onTap, QWidget* parent)
    : QWidget(parent), on_tap_(std::move(onTap)) {
  setObjectName(QStringLiteral("prUploadSquare"));
  setFixedSize(200, 200);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void PrUploadSquare::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor line = hovered_ ? QColor(255, 255, 255, 200) : QColor(255, 255, 255, 110);
  QPen pen(line, 1);
  // Dash lengths count in pen widths, so at width 1 this is 4 pixels drawn and 2 left open.
  pen.setDashPattern({4, 2});
  p.setPen(pen);
  // The half-pixel inset centres the 1-pixel line on whole pixels and keeps it within the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  QPen plus(line, 2, Qt::SolidLine, Qt::RoundCap);
  p.setPen(plus);
  const QPointF c = QRectF(rect()).center();
  p.drawLine(c - QPointF(16, 0), c + QPointF(16, 0));
  p.drawLine(c - QPointF(0, 16), c + QPointF(0, 16));
}

void PrUploadSquare::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QWidget::enterEvent(event);
}

void PrUploadSquare::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(event);
}

void PrUploadSquare::mouseReleaseEvent(QMouseEvent* event) {
  // Qt keeps sending mouse events to the widget that was pressed, so a release can land outside
  // it; dragging off the square before letting go thus cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_tap_) {
    on_tap_(event->globalPosition().toPoint());
  }
}

QWidget* buildPrUploadArea(std::function<void(const QPoint& globalPos)> onTap, QWidget* parent) {
  auto* area = new QWidget(parent);
  area->setObjectName(QStringLiteral("prUploadArea"));
  auto* column = new QVBoxLayout(area);
  column->addStretch();
  // The square is made without a parent; the layout gives it to the area, which then owns it. The
  // stretches above and below keep the group vertically centred.
  column->addWidget(new PrUploadSquare(std::move(onTap)), 0, Qt::AlignHCenter);
  column->addSpacing(16);
  auto* hint = new QLabel(QStringLiteral("点击导入需要初修的照片"));
  hint->setStyleSheet(QStringLiteral("color:#999999;font-size:14px;"));
  column->addWidget(hint, 0, Qt::AlignHCenter);
  column->addStretch();
  return area;
}

}  // namespace zv
