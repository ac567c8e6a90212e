#pragma once

// The engine's operations as the application sees them: built from the same
// list the engine's dispatcher is built from, so ids cannot drift apart.

#include <QtGlobal>

#include <string_view>

#include "../../../engine/src/api/bridge_abi.h"

enum class EngineOp : qint32 {
#define ZV_OPERATION(id, name, fallible, args, result) name = id,
#include "../../../engine/src/api/operation_list.def"
#undef ZV_OPERATION
};

struct EngineOperationInfo {
  qint32 id;
  std::string_view name;
  bool fallible;  // false: no error reply exists (error side is unit)
  std::string_view args;
  std::string_view result;
};

inline constexpr qint32 kEngineOperationCount = 127;

inline constexpr EngineOperationInfo kEngineOperations[kEngineOperationCount] = {
#define ZV_OPERATION(id, name, fallible, args, result) {id, #name, fallible, args, result},
#include "../../../engine/src/api/operation_list.def"
#undef ZV_OPERATION
};

inline constexpr const EngineOperationInfo& engineOperationInfo(EngineOp op) {
  return kEngineOperations[static_cast<qint32>(op) - 1];
}

// The hash of the bridge description this half was built from.
inline constexpr qint32 kEngineContentHash = ZV_BRIDGE_CONTENT_HASH;
