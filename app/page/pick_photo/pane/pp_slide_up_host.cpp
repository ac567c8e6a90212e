/*
 * Lays one content widget over the contents rect, pushed down by offset_, a fraction of the height
 * that the animation runs back to zero. Both the animation steps and resizes go through place, so
 * a resize during a slide keeps its progress.
 */
#include "page/pick_photo/pane/pp_slide_up_host.h"

#include <cmath>

namespace zv {

PpSlideUpHost::PpSlideUpHost(QWidget* parent) : QWidget(parent) {
  slide_.setDuration(kPpSlideUpMs);
  slide_.setEasingCurve(QEasingCurve::OutCubic);
  slide_.setStartValue(kPpSlideUpFrom);
  slide_.setEndValue(0.0);
  connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    offset_ = v.toDouble();
    place();
  });
}

void PpSlideUpHost::setContent(QWidget* content) {
  // content_ is a QPointer, so content that was cleared with null or deleted elsewhere does not
  // count, and the next widget appears without a slide.
  const bool replacing = content_ != nullptr;
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  content_ = content;
  slide_.stop();
  offset_ = 0;
  if (!content_) return;
  if (content_->parentWidget() != this) content_->setParent(this);
  if (replacing) {
    offset_ = kPpSlideUpFrom;
    slide_.start();
  }
  place();
  // Needed because setParent hides a widget.
  content_->show();
}

void PpSlideUpHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void PpSlideUpHost::place() {
  if (!content_) return;
  const QRect area = contentsRect();
  // With an area 600 high, an offset of 0.1 puts the content 60 pixels down.
  content_->setGeometry(area.translated(0, int(std::lround(offset_ * area.height()))));
}

}  // namespace zv

#include "moc_pp_slide_up_host.cpp"
