/*
 * Opens a menu under a caller-built face and reports its closing through a future. The constructor
 * hands the face a callback into open(), which builds a fresh QMenu from the stored entries and
 * passes it to the flyout controller. That controller holds the open state, so isMenuOpen(),
 * menu() and eventFilter() ask it instead of keeping a flag. The options of the current opening
 * stay in a member, where the event filter reads them while the menu is up.
 */
#include "page/component/controls/my_drop_down_button.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPromise>
#include <QVBoxLayout>
#include <memory>

#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_flyout_controller.h"

namespace zv {

MyDropDownButton::MyDropDownButton(ButtonBuilder buttonBuilder, QList<MenuEntry> items, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), flyout_(new AppFlyoutController(this)) {
  auto* layout = columnLayout(this, {0, 0, 0, 0});
  // The callback discards the future and opens with the default options. Without a builder, or
  // when it returns null, there is no face and open() anchors the menu to this widget.
  if (buttonBuilder) face_ = buttonBuilder(this, [this] { open(); });
  if (face_) layout->addWidget(face_);
}

bool MyDropDownButton::isMenuOpen() const { return flyout_->isOpen(); }

QMenu* MyDropDownButton::menu() const { return qobject_cast<QMenu*>(flyout_->openFlyout()); }

QFuture<void> MyDropDownButton::open(MyDropDownOpenOptions options) {
  // Returning before the options are stored keeps the open menu under the options it was opened
  // with.
  if (flyout_->openFlyout()) return QtFuture::makeReadyFuture();
  options_ = options;
  // Entries are copied now, so later changes by the caller do not reach an open menu.
  QMenu* menu = buildMenuFlyout(items_, this);
  menu->installEventFilter(this);
  // Also for entries pressed by keyboard or from a sub-menu.
  connect(menu, &QMenu::triggered, flyout_, &AppFlyoutController::dismissIfOpen);
  QWidget* anchor = face_ ? face_ : this;
  const QSize size = menu->sizeHint();
  // The menu is centred under the anchor with a gap of 6. With the anchor's centre at global x 160
  // and a menu 90 wide, its left edge is 160 - 45 = 115.
  const QPoint bottomCentre = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> future = promise->future();
  // Connected before the flyout is shown, so an early close is not missed. Single-shot, because
  // the controller serves later openings too and each has its own promise.
  connect(
      flyout_, &AppFlyoutController::closed, this, [promise] { promise->finish(); }, Qt::SingleShotConnection);
  flyout_->showFlyout(menu, QPoint(bottomCentre.x() - size.width() / 2, bottomCentre.y() + 6));
  return future;
}

bool MyDropDownButton::eventFilter(QObject* watched, QEvent* event) {
  // Returning true swallows the event before the menu sees it, which is how Escape and outside
  // presses are disarmed. Leave returns false, so the menu still handles it.
  if (watched == flyout_->openFlyout()) {
    if (event->type() == QEvent::KeyPress && !options_.dismissWithEsc &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      return true;
    }
    if (event->type() == QEvent::Leave && options_.dismissOnPointerMoveAway) {
      flyout_->dismissIfOpen();
      return false;
    }
    if (event->type() == QEvent::MouseButtonPress && !options_.barrierDismissible) {
      auto* menu = static_cast<QWidget*>(watched);
      // Qt routes presses outside a popup to the popup itself; keep it open.
      if (!menu->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zv

#include "moc_my_drop_down_button.cpp"
