/*
 * Lays out two -1..1 sliders with a link button between them and hides all three when the width is
 * too small. The widget only passes input on: slider changes and link clicks go to the caller's
 * functions, and the shown values and linked_ stay as they are until set from outside through the
 * child widgets. Nothing here keeps the two sides equal; a linked pair is up to the caller's
 * callbacks.
 */
#include "page/component/slider/left_right_slider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "constants/my_colors.h"
#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/slider/slider_builders.h"

namespace zv {

SliderLinkButton::SliderLinkButton(bool linked, std::function<void()> onToggleLink, QWidget* parent)
    : HoverRepaint(parent), linked_(linked), onToggleLink_(std::move(onToggleLink)) {
  setFixedSize(24, 24);
  setCursor(onToggleLink_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SliderLinkButton::setLinked(bool linked) {
  if (linked_ == linked) return;
  linked_ = linked;
  update();
}

void SliderLinkButton::setOnToggleLink(std::function<void()> onToggleLink) {
  onToggleLink_ = std::move(onToggleLink);
  setCursor(onToggleLink_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// linked_ wins over hovering, so a linked button has the same background with or without the
// cursor on it.
QColor SliderLinkButton::backgroundColor() const {
  if (linked_) return theme::white(0.2);
  if (isHovered()) return theme::white(0.1);
  return Qt::transparent;
}

QColor SliderLinkButton::glyphColor() const { return linked_ ? QColor(Qt::white) : MyColors::secondaryTxt(); }

void SliderLinkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(backgroundColor());
  p.drawRoundedRect(rect(), 4, 4);
  // Two interlocking chain links.
  QPen pen(glyphColor(), 1.6);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // With the origin at the centre, the links span -8..1 and -1..8 and overlap by 2 pixels in the
  // middle.
  p.translate(width() / 2.0, height() / 2.0);
  p.rotate(-45);
  p.drawRoundedRect(QRectF(-8, -3, 9, 6), 3, 3);
  p.drawRoundedRect(QRectF(-1, -3, 9, 6), 3, 3);
}

// Acts on a release inside the button, so moving off before letting go cancels the click. linked_
// is not flipped here.
void SliderLinkButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onToggleLink_) {
    // The action may hand this button a new one.
    const std::function<void()> toggle = onToggleLink_;
    // Assigning to onToggleLink_ during the call would destroy the function being run; the local
    // copy lives until it returns.
    toggle();
  }
}

LeftRightBidirectionalSlider::LeftRightBidirectionalSlider(bool disabled, bool linked,
                                                           std::function<void()> onChangeEnd,
                                                           std::function<void(double)> onLeftChanged,
                                                           std::function<void()> onToggleLink,
                                                           std::function<void(double)> onRightChanged,
                                                           double leftValue, double rightValue, const QString& title,
                                                           QWidget* parent)
    : QWidget(parent) {
  auto* column = columnLayout(this, {0, 0, 0, 0}, 4);
  title_ = new QLabel(title, this);
  title_->setFont(theme::font(12));
  title_->setStyleSheet(QStringLiteral("color: %1;").arg(MyColors::secondaryTxt().name(QColor::HexArgb)));
  column->addWidget(title_);
  row_ = new QWidget(this);
  row_->setMinimumHeight(36);
  // The qualifier is needed: the new variable is already in scope in its own initialiser and hides
  // the function of that name.
  auto* rowLayout = zv::rowLayout(row_, {0, 0, 0, 0}, 8);
  // Both sliders need onChangeEnd, so it is copied, while each change callback has one taker and
  // is moved. The clamp fits the sliders' range: 1.7 becomes 1.
  left_ = buildBidirectionalSlider(disabled, QStringLiteral("左"), std::move(onLeftChanged), onChangeEnd,
                                   std::clamp(leftValue, -1.0, 1.0));
  // The slider builder drops callbacks by itself when disabled; the link button has to be given
  // none.
  link_ = new SliderLinkButton(linked, disabled ? nullptr : std::move(onToggleLink));
  right_ = buildBidirectionalSlider(disabled, QStringLiteral("右"), std::move(onRightChanged), onChangeEnd,
                                    std::clamp(rightValue, -1.0, 1.0));
  rowLayout->addWidget(left_, 1);
  rowLayout->addWidget(link_, 0, Qt::AlignBottom);
  rowLayout->addWidget(right_, 1);
  column->addWidget(row_);
  // Needs all three children, and sets the first state without waiting for a resize event.
  updateCollapsed();
}

bool LeftRightBidirectionalSlider::isCollapsed() const { return width() < 200; }

void LeftRightBidirectionalSlider::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateCollapsed();
}

// Collapses at width 199 and opens at 200. The fixed 36 pixels hold the row's place while its
// children are hidden. setFixedHeight pins both the minimum and the maximum, so opening must
// release both, or the row would stay 36 high.
void LeftRightBidirectionalSlider::updateCollapsed() {
  const bool collapsed = isCollapsed();
  left_->setVisible(!collapsed);
  link_->setVisible(!collapsed);
  right_->setVisible(!collapsed);
  if (collapsed) {
    row_->setFixedHeight(36);
  } else {
    row_->setMinimumHeight(0);
    row_->setMaximumHeight(QWIDGETSIZE_MAX);
  }
}

LeftRightBidirectionalSlider* buildLeftRightBidirectionalSlider(
    bool disabled, bool linked, std::function<void()> onChangeEnd, std::function<void(double)> onLeftChanged,
    std::function<void()> onToggleLink, std::function<void(double)> onRightChanged, double leftValue,
    double rightValue, const QString& title) {
  return new LeftRightBidirectionalSlider(disabled, linked, std::move(onChangeEnd), std::move(onLeftChanged),
                                          std::move(onToggleLink), std::move(onRightChanged), leftValue, rightValue,
                                          title);
}

}  // namespace zv

#include "moc_left_right_slider.cpp"
