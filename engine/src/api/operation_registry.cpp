/*
 * Maps operation ids to their decoders through one table shared by the process. Registrars fill
 * it, and lookups return the decoder or null; a mutex guards both. A second, constant table holds
 * a decoder of the arguments alone for every listed operation, so a call can be checked even when
 * no handler is registered.
 */
#include "api/operation_registry.hpp"

#include <array>
#include <mutex>
#include <string>

#include "bridge/bridge_log.hpp"
#include "bridge/wire_fault.hpp"

namespace zv::bridge {
namespace {

struct Registry {
  std::mutex mutex;
  // Ids start at 1, so id 1 uses slot 0; a null slot means no handler.
  std::array<Decoder, kOperationCount> decoders{};
  int conflicts = 0;
};

// Built on first use: registrars run during static initialisation, in any
// order across files.
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

bool register_operation(OperationId id, Decoder decoder) {
  const auto index = static_cast<std::int32_t>(id) - 1;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.decoders[index] != nullptr) {
    ++r.conflicts;
    log_warning("operation " + std::string(kOperations[index].name) + " registered twice; second handler ignored");
    return false;
  }
  r.decoders[index] = decoder;
  return true;
}

Decoder find_operation(std::int32_t id) {
  // Must come before the indexing: id 0 would otherwise read slot -1.
  if (operation_info(id) == nullptr) return nullptr;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.decoders[id - 1];
}

// Overwrites without counting a conflict, unlike register_operation.
Decoder testing_replace_operation(OperationId id, Decoder decoder) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto& slot = r.decoders[static_cast<std::int32_t>(id) - 1];
  const Decoder previous = slot;
  slot = decoder;
  return previous;
}

namespace {

using ArgumentCheck = void (*)(ArgReader&);

template <std::int32_t... I>
constexpr std::array<ArgumentCheck, kOperationCount> argument_checks(std::integer_sequence<std::int32_t, I...>) {
  return {[](ArgReader& in) { (void)decode_arguments<static_cast<OperationId>(I + 1)>(in); }...};
}

constexpr auto kArgumentChecks = argument_checks(std::make_integer_sequence<std::int32_t, kOperationCount>{});

}  // namespace

void check_arguments(std::int32_t id, ArgReader& in) {
  if (operation_info(id) == nullptr) throw WireFault("unknown operation id " + std::to_string(id));
  // Needs no lock because this table is constant.
  kArgumentChecks[id - 1](in);
}

int registration_conflicts() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.conflicts;
}

}  // namespace zv::bridge
