// The payload of a project's progress event on the bus: how far a run on
// project [projectId] has come (0 to 1), what it is doing, and whether it
// still runs. A new value per event; a run's last event has isRunning false,
// and listeners ignore the events of other projects.
#pragma once

#include <QString>

namespace zv {

struct ProjectProgressEvent {
  qint64 projectId = 0;
  double progress = 0;
  QString message;
  bool isRunning = false;
};

}  // namespace zv
