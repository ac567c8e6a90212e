#pragma once

#include <QAbstractEventDispatcher>
#include <QHash>

#include <sys/epoll.h>

#include <atomic>
#include <set>
#include <utility>

class QSocketNotifier;

namespace zv {

// An event dispatcher for a thread of its own, on epoll: a turn of its loop
// costs what the ready sockets cost. The stock loop hands the system every
// registered socket on every turn, and with thousands of held connections
// that walk, not their work, was most of the server's time; it accepted
// slower than a flood could open again. Set on the thread before it starts
// (QThread::setEventDispatcher), which then owns it. wakeUp and interrupt
// may be called from any thread, the rest from the dispatcher's own.
class PickEpollDispatcher : public QAbstractEventDispatcher {
  Q_OBJECT
 public:
  explicit PickEpollDispatcher(QObject* parent = nullptr);
  ~PickEpollDispatcher() override;

  // Whether the system gave it its epoll and wake-up descriptors; without
  // them it cannot serve and the thread must not be started on it.
  bool isValid() const { return epoll_fd_ >= 0 && wake_fd_ >= 0; }

  bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
  void registerSocketNotifier(QSocketNotifier* notifier) override;
  void unregisterSocketNotifier(QSocketNotifier* notifier) override;
  void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
  bool unregisterTimer(int timerId) override;
  bool unregisterTimers(QObject* object) override;
  QList<TimerInfo> registeredTimers(QObject* object) const override;
  int remainingTime(int timerId) override;
  void wakeUp() override;
  void interrupt() override;

 private:
  struct Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
    QSocketNotifier* exception = nullptr;
  };
  struct Timer {
    QObject* object = nullptr;
    qint64 interval = 0;  // milliseconds, as the type rounds it
    Qt::TimerType type = Qt::CoarseTimer;
    qint64 due = 0;  // steady milliseconds
    bool firing = false;
  };
  // Ready sockets handed out in one turn. Those past it wait for the next
  // turn, behind its posted events and timers: under a flood that kept
  // thousands ready, a customer's socket waited some ten turns of 60 to
  // 100 ms at 256.
  static constexpr int kEventsATurn = 1024;

  void updateWatch(int fd);
  int waitMs(bool mayWait) const;
  int activateSockets(int ready);
  int activateTimers();
  void drainWake();
  bool waitForWakeOnly(int timeoutMs);

  int epoll_fd_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> interrupted_{false};
  QHash<int, Watch> watches_;  // by descriptor
  QHash<int, Timer> timers_;   // by id
  std::set<std::pair<qint64, int>> queue_;  // (due, id)
  epoll_event events_[kEventsATurn];
};

}  // namespace zv
