#include "page/component/controls/app_flyout_controller.h"

#include <QEvent>
#include <QThread>
#include <QTimer>

namespace zv {

AppFlyoutController::AppFlyoutController(QObject* parent) : QObject(parent) {}

AppFlyoutController::~AppFlyoutController() {
  dismissIfOpen();
  // A handler of one of them may still be on the stack: deleteLater, never delete.
  for (const Retired& r : retired_) {
    if (r.flyout) r.flyout->deleteLater();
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
  const int level = QThread::currentThread()->loopLevel();
  retired_.append({flyout, level});
  QTimer::singleShot(0, this, [this] { deleteRetired(); });
}

void AppFlyoutController::deleteRetired() {
  // Inside a dialog opened from a flyout's handler that handler is still
  // below us: a flyout closed in an outer loop waits until that loop runs
  // again, while one closed in this loop may go now.
  const int level = QThread::currentThread()->loopLevel();
  QList<Retired> waiting;
  for (const Retired& r : std::exchange(retired_, {})) {
    if (!r.flyout) continue;
    if (r.closedAtLevel < level) {
      waiting.append(r);
    } else {
      r.flyout->deleteLater();
    }
  }
  retired_ = std::move(waiting);
  if (!retired_.isEmpty()) QTimer::singleShot(50, this, [this] { deleteRetired(); });
}

}  // namespace zv

#include "moc_app_flyout_controller.cpp"
