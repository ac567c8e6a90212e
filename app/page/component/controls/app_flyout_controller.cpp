#include "page/component/controls/app_flyout_controller.h"

#include <QEvent>
#include <QThread>
#include <QTimer>

namespace zv {

AppFlyoutController::AppFlyoutController(QObject* parent) : QObject(parent) {}

AppFlyoutController::~AppFlyoutController() {
  dismissIfOpen();
  // A handler of one of them may still be on the stack: deleteLater, never delete.
  for (const QPointer<QWidget>& f : retired_) {
    if (f) f->deleteLater();
  }
}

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
  retire(f);
  emit closed();
}

bool AppFlyoutController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == flyout_ && event->type() == QEvent::Hide) {
    // Closed by the user or by the flyout itself.
    QWidget* f = flyout_;
    flyout_ = nullptr;
    f->removeEventFilter(this);
    retire(f);
    emit closed();
  }
  return QObject::eventFilter(watched, event);
}

void AppFlyoutController::retire(QWidget* flyout) {
  if (!flyout) return;
  retired_.append(flyout);
  const int level = QThread::currentThread()->loopLevel();
  QTimer::singleShot(0, this, [this, level] { deleteRetired(level); });
}

void AppFlyoutController::deleteRetired(int closedAtLevel) {
  // Inside a dialog opened from the flyout's handler the handler is still
  // below us; try again once that dialog's loop has ended.
  if (QThread::currentThread()->loopLevel() > closedAtLevel) {
    QTimer::singleShot(50, this, [this, closedAtLevel] { deleteRetired(closedAtLevel); });
    return;
  }
  const QList<QPointer<QWidget>> retired = std::exchange(retired_, {});
  for (const QPointer<QWidget>& f : retired) {
    if (f) f->deleteLater();
  }
}

}  // namespace zv

#include "moc_app_flyout_controller.cpp"
