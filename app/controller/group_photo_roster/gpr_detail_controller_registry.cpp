/*
 * Maps tags to controllers through guarded pointers and decides when a removed controller may be
 * deleted. An idle one goes at once through deleteLater, a busy one only after its project's final
 * progress event.
 */
#include "controller/group_photo_roster/gpr_detail_controller_registry.h"

#include <QTimer>

#include <any>
#include <memory>
#include <optional>

#include "utils/event_bus.h"

namespace zv {

void GprDetailControllerRegistry::put(const QString& tag, GprProjectDetailController* controller) {
  // The old controller is closed before the new one is entered and started, so two never share a
  // tag.
  remove(tag);
  controllers_.insert(tag, controller);
  controller->onInit();
}

GprProjectDetailController* GprDetailControllerRegistry::find(const QString& tag) const {
  // Gives null for an unknown tag and also for a controller deleted elsewhere, since QPointer
  // clears itself.
  return controllers_.value(tag).data();
}

void GprDetailControllerRegistry::remove(const QString& tag) {
  const QPointer<GprProjectDetailController> old = controllers_.take(tag);
  if (!old) return;
  old->onClose();
  if (!old->isBusy()) {
    old->deleteLater();
    return;
  }
  // A cancelled run still finishes its step and ends with its last
  // progress event; the controller goes after that.
  QPointer<GprProjectDetailController> closing = old;
  const QString event = QString::fromLatin1(events::kGprProgress);
  // The handle exists only once the subscription is made, yet the listener needs it to
  // unsubscribe, hence the shared holder.
  auto listener = std::make_shared<std::optional<EventBus::Handle>>();
  *listener = bus().on(event, [closing, listener, event](const std::any& payload) {
    const auto* progress = std::any_cast<GprProgressEvent>(&payload);
    if (!progress || progress->isRunning || !closing || progress->projectId != closing->project().id) return;
    closing->deleteLater();
    // Not from inside the bus's own delivery.
    QTimer::singleShot(0, [listener, event] {
      if (*listener) bus().off(event, **listener);
      listener->reset();
    });
  });
}

GprDetailControllerRegistry& gprDetailControllers() {
  static GprDetailControllerRegistry registry;
  return registry;
}

}  // namespace zv
