#include "engine_wire.h"

#include <cstdint>

#include "engine_binding.h"

void EngineWire::retain(quint64 objectId) {
  binding_.function<void (*)(uintptr_t)>("engine_handle_retain")(uintptr_t(objectId));
}

void EngineWire::release(quint64 objectId) {
  binding_.function<void (*)(uintptr_t)>("engine_handle_release")(uintptr_t(objectId));
}
