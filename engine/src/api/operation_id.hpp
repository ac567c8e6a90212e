#pragma once

#include <cstdint>
#include <string_view>

namespace zv::bridge {

// Operation ids 1 to 127, named as on the wire. The list is shared with the
// application (operation_list.def), so the two halves cannot drift apart.
enum class OperationId : std::int32_t {
#define ZV_OPERATION(id, name, fallible, args, result) name = id,
#include "api/operation_list.def"
#undef ZV_OPERATION
};

inline constexpr std::int32_t kOperationCount = 127;

// What both halves know of one operation: the argument forms in wire order,
// the result form and whether an error reply exists (false: the error side is
// unit and never sent).
struct OperationInfo {
  std::int32_t id;
  std::string_view name;
  bool fallible;
  std::string_view args;
  std::string_view result;
};

inline constexpr OperationInfo kOperations[kOperationCount] = {
#define ZV_OPERATION(id, name, fallible, args, result) {id, #name, fallible, args, result},
#include "api/operation_list.def"
#undef ZV_OPERATION
};

// Null for an id outside 1 to 127.
constexpr const OperationInfo* operation_info(std::int32_t id) {
  if (id < 1 || id > kOperationCount) return nullptr;
  return &kOperations[id - 1];
}

}  // namespace zv::bridge
