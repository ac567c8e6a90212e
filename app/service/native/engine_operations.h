#pragma once

// The engine's operations as the application sees them: the one list the
// engine's dispatcher is built from, so ids and types cannot drift apart.

#include <QtGlobal>

#include "zorvik/bridge/bridge_abi.h"
#include "zorvik/bridge/operations.hpp"

using EngineOp = zv::bridge::OperationId;
using EngineOperationInfo = zv::bridge::OperationInfo;

inline constexpr qint32 kEngineOperationCount = zv::bridge::kOperationCount;
inline constexpr const auto& kEngineOperations = zv::bridge::kOperations;

inline constexpr const EngineOperationInfo& engineOperationInfo(EngineOp op) {
  return zv::bridge::kOperations[static_cast<qint32>(op) - 1];
}

// The hash of the bridge description this half was built from.
inline constexpr qint32 kEngineContentHash = ZV_BRIDGE_CONTENT_HASH;
// The digest of the operation list this half was built from.
inline constexpr quint32 kEngineOperationListDigest = zv::bridge::operation_list_digest();
