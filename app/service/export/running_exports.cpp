/*
 * Keeps the running exports in a map by id, so that they can be described and stopped together.
 * begin() hands out the id that progress() and end() take, and idle() is emitted when end()
 * removes the last run.
 */
#include "service/export/running_exports.h"

#include <QStringList>

#include <vector>

namespace zv {

RunningExports& RunningExports::instance() {
  static RunningExports exports;
  return exports;
}

int RunningExports::begin(const QString& what, int total, std::function<void()> stop) {
  const int id = next_id_++;
  runs_[id] = Run{what, total, 0, std::move(stop)};
  return id;
}

void RunningExports::progress(int id, int done) {
  if (auto it = runs_.find(id); it != runs_.end()) it->second.done = done;
}

void RunningExports::end(int id) {
  // A second end() for the same id stops here, so idle() is not emitted again.
  if (runs_.erase(id) == 0) return;
  if (runs_.empty()) emit idle();
}

QString RunningExports::describe() const {
  QStringList lines;
  for (const auto& [id, run] : runs_) {
    lines << QStringLiteral("%1（已完成 %2/%3 张）").arg(run.what).arg(run.done).arg(run.total);
  }
  return lines.join(QLatin1Char('\n'));
}

void RunningExports::stopAll() {
  // A stop may end its run at once and so change the map.
  std::vector<std::function<void()>> stops;
  for (const auto& [id, run] : runs_) {
    if (run.stop) stops.push_back(run.stop);
  }
  for (const auto& stop : stops) stop();
}

}  // namespace zv

#include "moc_running_exports.cpp"
