/*
 * Keeps a list of listeners per event name in order of registration, and calls them from the back
 * of that list. Handles come from one counter shared by all names, so a handle is unique within
 * its bus.
 */
#include "utils/event_bus.h"

#include <algorithm>

namespace zv {

EventBus& EventBus::instance() {
  // Built on the first call; later calls return the same object.
  static EventBus bus;
  return bus;
}

EventBus::Handle EventBus::on(const QString& name, Listener listener) {
  const Handle handle = next_handle_++;
  listeners_[name].push_back(Entry{handle, std::move(listener)});
  return handle;
}

void EventBus::off(const QString& name, Handle handle) {
  auto it = listeners_.find(name);
  if (it == listeners_.end()) return;
  auto& list = *it;
  auto found = std::find_if(list.begin(), list.end(), [handle](const Entry& e) { return e.handle == handle; });
  // The emptied list stays under its name, so listenerCount() then gives 0.
  if (found != list.end()) list.erase(found);
}

void EventBus::emitEvent(const QString& name, const std::any& payload) {
  auto it = listeners_.constFind(name);
  if (it == listeners_.constEnd()) return;
  // A snapshot taken once, walked from the newest: listeners may add or
  // remove registrations while they run.
  const std::vector<Entry> snapshot = *it;
  for (auto e = snapshot.rbegin(); e != snapshot.rend(); ++e) {
    // Looked up again for each entry, because the previous listener may have changed the list or
    // made the hash move it.
    const auto& live = listeners_[name];
    const bool stillRegistered =
        std::any_of(live.begin(), live.end(), [&](const Entry& x) { return x.handle == e->handle; });
    if (stillRegistered) e->listener(payload);
  }
}

int EventBus::listenerCount(const QString& name) const {
  auto it = listeners_.constFind(name);
  return it == listeners_.constEnd() ? 0 : static_cast<int>(it->size());
}

}  // namespace zv
