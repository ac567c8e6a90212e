/*
 * Keeps at most one pick controller and drives its life: a new one is initialised after the
 * previous one has been closed and scheduled for deletion.
 */
#include "controller/pick_photo/pick_photo_controller_registry.h"

namespace zv {

void PickPhotoControllerRegistry::put(PickPhotoController* controller) {
  // Without this check, putting the current controller again would close and delete it.
  if (controller == controller_.data()) return;
  remove();
  controller_ = controller;
  if (controller) controller->onInit();
}

PickPhotoController* PickPhotoControllerRegistry::findFor(qint64 projectId) const {
  PickPhotoController* c = controller_.data();
  return c && c->project().id == projectId ? c : nullptr;
}

void PickPhotoControllerRegistry::remove() {
  const QPointer<PickPhotoController> old = controller_;
  // Cleared before onClose, so a lookup made from the events it sends no longer finds the closing
  // controller.
  controller_.clear();
  if (!old) return;
  old->onClose();
  // Its suspended steps end at their next wait once it is gone.
  old->deleteLater();
}

PickPhotoControllerRegistry& pickPhotoControllers() {
  static PickPhotoControllerRegistry registry;
  return registry;
}

}  // namespace zv
