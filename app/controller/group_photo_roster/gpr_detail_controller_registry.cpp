#include "controller/group_photo_roster/gpr_detail_controller_registry.h"

namespace zv {

void GprDetailControllerRegistry::put(const QString& tag, GprProjectDetailController* controller) {
  remove(tag);
  controllers_.insert(tag, controller);
  controller->onInit();
}

GprProjectDetailController* GprDetailControllerRegistry::find(const QString& tag) const {
  return controllers_.value(tag).data();
}

void GprDetailControllerRegistry::remove(const QString& tag) {
  const QPointer<GprProjectDetailController> old = controllers_.take(tag);
  if (!old) return;
  old->onClose();
  old->deleteLater();
}

GprDetailControllerRegistry& gprDetailControllers() {
  static GprDetailControllerRegistry registry;
  return registry;
}

}  // namespace zv
