/*
 * Shows the scrollbar thumb on enter and fades it out after leave, through a one-shot timer that
 * starts an animation. Both the enter handler and the animation change the thumb through
 * setThumbOpacity.
 */
#include "page/portrait_retouch/panels/pr_hover_scroll_area.h"

#include <QScrollBar>

namespace zv {

namespace {
constexpr double kThumbAlpha = 0.35;
}

PrHoverScrollArea::PrHoverScrollArea(QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  fade_delay_.setSingleShot(true);
  fade_delay_.setInterval(600);
  fade_.setDuration(300);
  connect(&fade_delay_, &QTimer::timeout, this, [this] {
    // Starts from the current opacity, so the fade begins without a jump.
    fade_.setStartValue(thumb_alpha_);
    fade_.setEndValue(0.0);
    fade_.start();
  });
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setThumbOpacity(v.toDouble()); });
  setThumbOpacity(0);
}

void PrHoverScrollArea::enterEvent(QEnterEvent* event) {
  QScrollArea::enterEvent(event);
  hovering_ = true;
  // Stop both the timer and the animation; either one left running would fade the thumb while the
  // pointer is inside.
  fade_delay_.stop();
  fade_.stop();
  setThumbOpacity(kThumbAlpha);
  if (on_hover_) on_hover_(true);
}

void PrHoverScrollArea::leaveEvent(QEvent* event) {
  QScrollArea::leaveEvent(event);
  hovering_ = false;
  fade_delay_.start();
  if (on_hover_) on_hover_(false);
}

void PrHoverScrollArea::setThumbOpacity(double alpha) {
  // Skips rebuilding the style sheet for an equal value. The initial -1 lets the constructor's
  // call with 0 through.
  if (alpha == thumb_alpha_) return;
  thumb_alpha_ = alpha;
  // The opacity becomes a 0 to 255 alpha: 0.35 gives 89.
  verticalScrollBar()->setStyleSheet(
      QStringLiteral("QScrollBar:vertical{background:transparent;width:6px;margin:0;}"
                     "QScrollBar::handle:vertical{background:rgba(255,255,255,%1);border-radius:3px;min-height:18px;}"
                     "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
                     "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}")
          .arg(qRound(alpha * 255)));
}

}  // namespace zv

#include "moc_pr_hover_scroll_area.cpp"
