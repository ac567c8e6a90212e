// The exports writing files right now, so that quitting can name them and
// stop them without leaving half-written files behind.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace zv {

class RunningExports : public QObject {
  Q_OBJECT
 public:
  static RunningExports& instance();

  // A run that starts; `stop` asks it to end after the photo it is writing.
  // The answer names the run for the calls below.
  int begin(const QString& what, int total, std::function<void()> stop);
  void progress(int id, int done);
  // The run has ended and left no file of its own half written.
  void end(int id);

  bool isRunning() const { return !runs_.empty(); }
  // "人像初修导出（已完成 3/12 张）", one line per run; empty when none runs.
  QString describe() const;
  // Asks every run to stop after its current photo; idle() follows.
  void stopAll();

 signals:
  void idle();

 private:
  struct Run {
    QString what;
    int total = 0;
    int done = 0;
    std::function<void()> stop;
  };
  std::map<int, Run> runs_;
  int next_id_ = 1;
};

// Registers a run for as long as the scope lives.
class RunningExportScope {
 public:
  RunningExportScope(const QString& what, int total, std::function<void()> stop)
      : id_(RunningExports::instance().begin(what, total, std::move(stop))) {}
  ~RunningExportScope() { RunningExports::instance().end(id_); }
  RunningExportScope(const RunningExportScope&) = delete;
  RunningExportScope& operator=(const RunningExportScope&) = delete;
  void progress(int done) const { RunningExports::instance().progress(id_, done); }

 private:
  int id_;
};

}  // namespace zv
