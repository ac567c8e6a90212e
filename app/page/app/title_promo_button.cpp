/*
 * Wraps a promotion pill in a button that handles pointer and click while the pill does the
 * drawing. Enter and leave events pass through setHovered, which stores the state and hands it to
 * the pill.
 */
#include "page/app/title_promo_button.h"

#include "page/component/common/box_layouts.h"
#include "page/component/promo/title_promos.h"

#include <QHBoxLayout>

namespace zv {

TitlePromoButton::TitlePromoButton(QWidget* pill, std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), pill_(qobject_cast<TitlePromoShell*>(pill)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  auto* row = rowLayout(this, {0, 0, 0, 0});
  row->addWidget(pill);
  // The button, not the pill, sees the pointer, so one hover state serves both.
  pill->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
}

QSize TitlePromoButton::sizeHint() const { return layout()->sizeHint(); }

// Left empty on purpose: QAbstractButton requires this override, and the pill paints itself as a
// child.
void TitlePromoButton::paintEvent(QPaintEvent*) {}

void TitlePromoButton::setHovered(bool hovered) {
  hovered_ = hovered;
  // The cast in the constructor gives null for a widget that is not a TitlePromoShell; such
  // content is still shown, but without a hover look.
  if (pill_) pill_->setHovered(hovered);
}

void TitlePromoButton::enterEvent(QEnterEvent* event) {
  setHovered(true);
  QAbstractButton::enterEvent(event);
}

void TitlePromoButton::leaveEvent(QEvent* event) {
  setHovered(false);
  QAbstractButton::leaveEvent(event);
}

}  // namespace zv

#include "moc_title_promo_button.cpp"
