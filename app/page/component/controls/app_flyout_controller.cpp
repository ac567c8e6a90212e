#include "page/component/controls/app_flyout_controller.h"

#include <QEvent>

namespace zv {

AppFlyoutController::AppFlyoutController(QObject* parent) : QObject(parent) {}

AppFlyoutController::~AppFlyoutController() { dismissIfOpen(); }

void AppFlyoutController::showFlyout(QWidget* flyout, const QPoint& globalPos) {
  dismissIfOpen();
  flyout_ = flyout;
  flyout->installEventFilter(this);
  // A flyout inside the window (under later dialogs, moving with it) is
  // placed in its parent's coordinates.
  flyout->move(flyout->isWindow() || !flyout->parentWidget() ? globalPos
                                                              : flyout->parentWidget()->mapFromGlobal(globalPos));
  flyout->show();
  flyout->raise();
}

bool AppFlyoutController::isOpen() const { return flyout_ && flyout_->isVisible(); }

void AppFlyoutController::dismissIfOpen() {
  if (!flyout_) return;
  QPointer<QWidget> f = flyout_;
  flyout_ = nullptr;
  f->removeEventFilter(this);
  f->close();
  if (f) f->deleteLater();
  emit closed();
}

bool AppFlyoutController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == flyout_ && event->type() == QEvent::Hide) {
    // Closed by the user or by the flyout itself.
    flyout_->removeEventFilter(this);
    flyout_->deleteLater();
    flyout_ = nullptr;
    emit closed();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zv

#include "moc_app_flyout_controller.cpp"
