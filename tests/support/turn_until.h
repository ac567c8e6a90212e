// Waiting in tests the way the program's own event loop waits: asleep only
// until the next event, never for a fixed stretch. QTest::qWaitFor sleeps
// 10 ms between its passes with the loop stopped, so the timers, sockets and
// paints due meanwhile wait too; on a loaded machine the sleep overruns, and
// an event-loop meter counted those stalls as the program's.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

namespace zv::testing_support {

// Turns the event loop until [condition] holds (checked at once, then at
// most every 10 ms, since some conditions paint or grab) or [ms] pass.
template <typename Condition>
[[nodiscard]] bool turnUntil(Condition condition, int ms) {
  if (condition()) return true;
  const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
  constexpr int kCheckMs = 10;
  // Wakes the wait when nothing else happens.
  QTimer wake;
  wake.setTimerType(Qt::PreciseTimer);
  wake.start(kCheckMs);
  QElapsedTimer sinceCheck;
  sinceCheck.start();
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (sinceCheck.elapsed() >= kCheckMs || deadline.hasExpired()) {
      if (condition()) return true;
      if (deadline.hasExpired()) return false;
      sinceCheck.restart();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

}  // namespace zv::testing_support
