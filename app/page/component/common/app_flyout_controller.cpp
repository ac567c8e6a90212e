#include "page/component/common/app_flyout_controller.h"

#include <QEvent>

namespace zv {

AppFlyoutController::AppFlyoutController(QObject* parent) : QObject(parent) {}

AppFlyoutController::~AppFlyoutController() { dismissIfOpen(); }

void AppFlyoutController::showFlyout(QWidget* flyout, const QPoint& globalPos) {
  dismissIfOpen();
  flyout_ = flyout;
  flyout->installEventFilter(this);
  flyout->move(globalPos);
  flyout->show();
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
