/*
 * Maps page tags to their controllers and sees that a replaced or removed one is closed before it
 * is deleted.
 */
#include "controller/smart_pick/sp_detail_controller_registry.h"

#include <QFutureWatcher>

namespace zv {

void SpDetailControllerRegistry::put(const QString& tag, SpProjectDetailController* controller) {
  remove(tag);
  controllers_.insert(tag, controller);
  controller->onInit();
}

void SpDetailControllerRegistry::remove(const QString& tag) {
  // Null when the tag is unknown or the controller was already destroyed elsewhere; any stale
  // entry is gone either way.
  const QPointer<SpProjectDetailController> old = controllers_.take(tag);
  if (!old) return;
  old->onClose();
  if (!old->isPickLoopRunning()) {
    old->deleteLater();
    return;
  }
  // The photos in flight end first; their results still reach the database.
  auto* watcher = new QFutureWatcher<void>(old);
  // The watcher is a child of the controller and goes with it.
  QObject::connect(watcher, &QFutureWatcher<void>::finished, old, [old] { old->deleteLater(); });
  watcher->setFuture(old->pickLoop());
}

SpDetailControllerRegistry& spDetailControllers() {
  static SpDetailControllerRegistry registry;
  return registry;
}

}  // namespace zv
