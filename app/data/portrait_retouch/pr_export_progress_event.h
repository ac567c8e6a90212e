// Payload of "pr_export_progress", sent as prEventPayload(PrExportProgressEvent).
#pragma once

#include <QString>

namespace zv {

struct PrExportProgressEvent {
  double progress = 0;  // fraction done, 0..1
  QString message;      // the line the progress dialog shows
  bool running = true;  // false on the last event of a run
};

}  // namespace zv
