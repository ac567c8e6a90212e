#pragma once

#include <QtGlobal>

#include <optional>

namespace zv {

// Payload of "pp_pick_remote_sync": what a remote picker changed, for the
// open pick page of that project to read again.
struct PpPickRemoteSyncPayload {
  qint64 projectId = 0;
  bool refreshPhase = false;
  std::optional<qint64> imageDbId;  // one photo's row
  bool refreshSettings = false;
};

}  // namespace zv
