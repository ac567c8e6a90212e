/*
 * Frames a child widget as a clickable card. Hover changes place and show the "more" button, a
 * left release inside the card runs the tap callback, and both the button and a right release go
 * through openMenuAt(). That builds a new menu each time and hands it to the flyout controller,
 * which menu() asks for the one now open.
 */
#include "page/component/controls/container_with_more.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_flyout_controller.h"

namespace zv {

ContainerWithMore::ContainerWithMore(QWidget* child, std::function<void()> onTap, QList<MenuEntry> menuItems,
                                     QWidget* parent)
    : HoverRepaint(parent),
      onTap_(std::move(onTap)),
      menuItems_(std::move(menuItems)),
      more_(new QToolButton(this)),
      flyout_(new AppFlyoutController(this)) {
  auto* layout = columnLayout(this, {0, 0, 0, 0});
  if (child) layout->addWidget(child);
  more_->setText(QStringLiteral("⋯"));
  more_->setFixedSize(24, 24);
  more_->setCursor(Qt::PointingHandCursor);
  more_->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:4px;color:white;background:transparent;}"
                                      "QToolButton:hover{background:rgba(255,255,255,30);}"));
  // Hidden explicitly, or Qt would show it together with the card.
  more_->hide();
  connect(more_, &QToolButton::clicked, this, [this] {
    // The button is 24 px high, so the menu's top edge meets the button's bottom edge.
    openMenuAt(more_->mapToGlobal(QPoint(0, 0)) + QPoint(0, 24));
  });
}

QMenu* ContainerWithMore::menu() const { return qobject_cast<QMenu*>(flyout_->openFlyout()); }

void ContainerWithMore::openMenuAt(const QPoint& globalPos) {
  // A card that has left the screen opens nothing.
  if (!isVisible() || width() <= 0 || height() <= 0) return;
  QMenu* menu = buildMenuFlyout(menuItems_, this);
  connect(menu, &QMenu::triggered, flyout_, &AppFlyoutController::dismissIfOpen);
  flyout_->showFlyout(menu, globalPos);
}

void ContainerWithMore::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::white(isHovered() ? 0.12 : 0.08));
  p.drawRoundedRect(rect(), 4, 4);
}

void ContainerWithMore::hoverChanged() {
  if (!isHovered()) {
    more_->hide();
    return;
  }
  placeMore();
  more_->show();
  // The button is outside the layout and was created before the child was added, so without
  // raising it the child would cover it.
  more_->raise();
}

// QWidget ignores presses by default, which would pass them on to the parent; accepting keeps the
// press and its release with this card.
void ContainerWithMore::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ContainerWithMore::mouseReleaseEvent(QMouseEvent* event) {
  // The release arrives here even when the pointer has been dragged off the card, and then it
  // counts as no click.
  if (!rect().contains(event->position().toPoint())) return;
  if (event->button() == Qt::LeftButton) {
    if (onTap_) onTap_();
  } else if (event->button() == Qt::RightButton) {
    openMenuAt(event->globalPosition().toPoint());
  }
}

void ContainerWithMore::resizeEvent(QResizeEvent*) { placeMore(); }

// On a card 200 px wide the 24 px button lands at x = 200 - 10 - 24 = 166, leaving 10 px at the
// right.
void ContainerWithMore::placeMore() { more_->move(width() - 10 - more_->width(), 10); }

}  // namespace zv

#include "moc_container_with_more.cpp"
