/*
 * Shows one of three looks over the stage and starts hidden. setLook() drives it all: loading
 * shows the child ring, failed leaves the drawing to paintEvent(), and none hides the widget. No
 * code here follows a stage resize, so whoever resizes the stage has to call place().
 */
#include "page/portrait_retouch/view/preview/pr_stage_status.h"

#include <QPainter>
#include <QPainterPath>

#include "constants/theme.h"
#include "page/component/progress/progress_ring.h"

namespace zv {

namespace {
constexpr int kStatusRingSize = 40;
}

PrStageStatus::PrStageStatus(QWidget* stage) : QWidget(stage), ring_(new ProgressRing(kStatusRingSize, 3, this)) {
  setObjectName(QStringLiteral("prStageStatus"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(kSize, kSize);
  ring_->setObjectName(QStringLiteral("prOriginalRing"));
  ring_->move((kSize - kStatusRingSize) / 2, (kSize - kStatusRingSize) / 2);
  ring_->hide();
  hide();
}

void PrStageStatus::setLook(Look look) {
  if (look == look_) return;
  look_ = look;
  ring_->setVisible(look == Look::loading);
  setVisible(look != Look::none);
  // The stage may have changed size, or gained newer children on top, while this was hidden, so
  // position and stacking order are renewed on each change to a visible look.
  if (look != Look::none) {
    place();
    raise();
  }
  update();
}

void PrStageStatus::place() {
  if (parentWidget()) move((parentWidget()->width() - kSize) / 2, (parentWidget()->height() - kSize) / 2);
}

void PrStageStatus::paintEvent(QPaintEvent*) {
  if (look_ != Look::failed) return;
  QPainter p(this);
  // With kSize 48 the frame spans (6, 10) to (42, 38), and the strike from (4, 42) to (44, 6)
  // passes through the widget's centre (24, 24).
  p.setRenderHint(QPainter::Antialiasing);
  // A picture frame with a hill and a sun, struck through in red.
  const QRectF frame(6, 10, kSize - 12, kSize - 20);
  p.setPen(QPen(theme::white(0.6), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(frame, 3, 3);
  QPainterPath hill;
  hill.moveTo(frame.left() + 4, frame.bottom() - 4);
  hill.lineTo(frame.left() + frame.width() * 0.42, frame.center().y());
  hill.lineTo(frame.left() + frame.width() * 0.62, frame.bottom() - 9);
  hill.lineTo(frame.left() + frame.width() * 0.75, frame.bottom() - 13);
  hill.lineTo(frame.right() - 4, frame.bottom() - 4);
  p.drawPath(hill);
  p.drawEllipse(QPointF(frame.right() - 8, frame.top() + 7), 2.5, 2.5);
  p.setPen(QPen(QColor(0xF0, 0x4A, 0x4A), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(4, kSize - 6), QPointF(kSize - 4, 6));
}

}  // namespace zv

#include "moc_pr_stage_status.cpp"
