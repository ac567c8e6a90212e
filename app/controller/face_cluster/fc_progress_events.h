#pragma once

#include <QString>
#include <QStringList>

#include "controller/common/project_progress_event.h"

namespace zv::fc {

// Payloads of the progress events; a new value per event. Listeners ignore
// events of other projects; a task's last event has isRunning false.
using FcClusterProgressEvent = ProjectProgressEvent;
using FcTargetPersonImportProgressEvent = ProjectProgressEvent;
using FcExportProgressEvent = ProjectProgressEvent;

// Counts photos instead of a fraction.
struct FcOcrAutoNameProgressEvent {
  qint64 projectId = 0;
  int current = 0;
  int total = 0;
  QString message;
  bool isRunning = false;
};

// An info bar the page shows for a controller.
struct FcNotice {
  enum class Severity { Info, Success, Warning, Error };
  Severity severity = Severity::Info;
  QString title;
  QString content;
  // Lines the user opens on demand ("查看详情"), e.g. the files not read.
  QStringList details;
  bool operator==(const FcNotice&) const = default;
};

}  // namespace zv::fc
