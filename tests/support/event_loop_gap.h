// The longest stretch the interface thread went without turning its event
// loop while a scripted action ran: the freeze a user would feel. A timer
// ticks every few milliseconds; work done synchronously by the action itself
// counts too, since the first tick after it sees the whole stretch.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>

namespace zv::testing_support {

class EventLoopGapMeter {
 public:
  explicit EventLoopGapMeter(int tickMs = 4) {
    timer_.setInterval(tickMs);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
  }

  void start() {
    longestMs_ = 0;
    clock_.start();
    lastMs_ = 0;
    timer_.start();
  }

  // Stops measuring; the longest gap in milliseconds since start().
  qint64 stop() {
    tick();
    timer_.stop();
    return longestMs_;
  }

  [[nodiscard]] qint64 longestGapMs() const { return longestMs_; }

 private:
  void tick() {
    const qint64 now = clock_.elapsed();
    longestMs_ = std::max(longestMs_, now - lastMs_);
    lastMs_ = now;
  }

  QTimer timer_;
  QElapsedTimer clock_;
  qint64 lastMs_ = 0;
  qint64 longestMs_ = 0;
};

struct GapRun {
  qint64 longestGapMs = 0;
  bool finished = false;  // [done] held before the time ran out
};

// Runs [action] on the interface thread, then turns the event loop until
// [done] holds or [timeoutMs] passes, and reports the longest gap seen.
inline GapRun measureEventLoopGap(const std::function<void()>& action, const std::function<bool()>& done,
                                  int timeoutMs = 20000) {
  EventLoopGapMeter meter;
  meter.start();
  QTest::qWait(1);
  action();
  GapRun run;
  run.finished = QTest::qWaitFor(done, timeoutMs);
  run.longestGapMs = meter.stop();
  return run;
}

}  // namespace zv::testing_support
