#include "service/pick_server/transport/pick_epoll_dispatcher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

namespace zv {

namespace {

qint64 steadyMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Very coarse timers keep whole seconds, as everywhere in Qt; never zero
// for an interval that was not.
qint64 roundedInterval(qint64 interval, Qt::TimerType type) {
  if (type != Qt::VeryCoarseTimer || interval <= 0) return interval;
  return std::max<qint64>(1000, (interval + 500) / 1000 * 1000);
}

}  // namespace

PickEpollDispatcher::PickEpollDispatcher(QObject* parent) : QAbstractEventDispatcher(parent) {
  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_fd_ >= 0 && wake_fd_ >= 0) {
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = wake_fd_;
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &wake) == 0) return;
  }
  qWarning().noquote() << QStringLiteral("[Server] 无法创建选片服务的事件循环: ") + QString::fromLocal8Bit(strerror(errno));
  if (epoll_fd_ >= 0) close(epoll_fd_);
  if (wake_fd_ >= 0) close(wake_fd_);
  epoll_fd_ = wake_fd_ = -1;
}

PickEpollDispatcher::~PickEpollDispatcher() {
  if (epoll_fd_ >= 0) close(epoll_fd_);
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool PickEpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
  interrupted_.store(false, std::memory_order_relaxed);
  emit awake();
  QCoreApplication::sendPostedEvents();
  if (interrupted_.load(std::memory_order_acquire)) return false;
  const int timeout = waitMs(flags.testFlag(QEventLoop::WaitForMoreEvents));
  if (timeout != 0) emit aboutToBlock();
  int activated = 0;
  if (flags.testFlag(QEventLoop::ExcludeSocketNotifiers)) {
    // Ready sockets stay ready; waiting on them would only spin.
    waitForWakeOnly(timeout);
  } else {
    const int ready = epoll_wait(epoll_fd_, events_, kEventsATurn, timeout);
    if (ready > 0) activated += activateSockets(ready);
  }
  if (!flags.testFlag(QEventLoop::X11ExcludeTimers)) activated += activateTimers();
  return activated > 0;
}

int PickEpollDispatcher::waitMs(bool mayWait) const {
  if (!mayWait || interrupted_.load(std::memory_order_acquire)) return 0;
  // A timer whose handler runs a loop of its own does not fire in it, so
  // it does not bound that loop's wait either.
  for (const auto& [due, id] : queue_) {
    if (timers_.value(id).firing) continue;
    return int(std::clamp<qint64>(due - steadyMs(), 0, 24 * 3600 * 1000));
  }
  return -1;
}

bool PickEpollDispatcher::waitForWakeOnly(int timeoutMs) {
  pollfd wake{wake_fd_, POLLIN, 0};
  if (poll(&wake, 1, timeoutMs) <= 0) return false;
  drainWake();
  return true;
}

void PickEpollDispatcher::drainWake() {
  eventfd_t count = 0;
  eventfd_read(wake_fd_, &count);
}

int PickEpollDispatcher::activateSockets(int ready) {
  int activated = 0;
  // Looked up again before each delivery: a handler may unregister or free
  // any notifier of this batch, its own included.
  auto deliver = [&](int fd, QSocketNotifier* Watch::*which) {
    const auto it = watches_.constFind(fd);
    if (it == watches_.cend() || !(it.value().*which)) return false;
    QEvent activation(QEvent::SockAct);
    QCoreApplication::sendEvent(it.value().*which, &activation);
    ++activated;
    return true;
  };
  for (int i = 0; i < ready; ++i) {
    const int fd = events_[i].data.fd;
    const quint32 got = events_[i].events;
    if (fd == wake_fd_) {
      drainWake();
      continue;
    }
    bool read = false;
    if (got & (EPOLLIN | EPOLLHUP | EPOLLERR)) read = deliver(fd, &Watch::read);
    // A hang-up with no reader reaches the writer: left unanswered it would
    // be reported again on every turn.
    if ((got & (EPOLLOUT | EPOLLERR)) || ((got & EPOLLHUP) && !read)) deliver(fd, &Watch::write);
    if (got & EPOLLPRI) deliver(fd, &Watch::exception);
  }
  return activated;
}

void PickEpollDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
  const int fd = int(notifier->socket());
  if (fd < 0) return;
  Watch& watch = watches_[fd];
  QSocketNotifier** slot = nullptr;
  switch (notifier->type()) {
    case QSocketNotifier::Read: slot = &watch.read; break;
    case QSocketNotifier::Write: slot = &watch.write; break;
    case QSocketNotifier::Exception: slot = &watch.exception; break;
  }
  if (*slot && *slot != notifier) qWarning("PickEpollDispatcher: a second notifier of one kind on socket %d", fd);
  *slot = notifier;
  updateWatch(fd);
}

void PickEpollDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
  const int fd = int(notifier->socket());
  const auto it = watches_.find(fd);
  if (it == watches_.end()) return;
  for (QSocketNotifier** slot : {&it->read, &it->write, &it->exception}) {
    if (*slot == notifier) *slot = nullptr;
  }
  updateWatch(fd);
}

void PickEpollDispatcher::updateWatch(int fd) {
  const auto it = watches_.find(fd);
  if (it == watches_.end()) return;
  epoll_event wanted{};
  wanted.data.fd = fd;
  if (it->read) wanted.events |= EPOLLIN;
  if (it->write) wanted.events |= EPOLLOUT;
  if (it->exception) wanted.events |= EPOLLPRI;
  if (wanted.events == 0) {
    // The system reports errors and hang-ups even on an empty mask; and a
    // descriptor already closed left the set by itself.
    watches_.erase(it);
    epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
    return;
  }
  // A descriptor closed and opened again under its number may or may not
  // still be in the set: whichever it is, the other call follows.
  if (epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &wanted) == 0) return;
  if (errno == ENOENT && epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &wanted) == 0) return;
  qWarning("PickEpollDispatcher: socket %d cannot be watched: %s", fd, strerror(errno));
}

void PickEpollDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) {
  Timer timer;
  timer.object = object;
  timer.type = timerType;
  timer.interval = roundedInterval(std::max<qint64>(0, interval), timerType);
  timer.due = steadyMs() + timer.interval;
  const auto old = timers_.constFind(timerId);
  if (old != timers_.cend()) queue_.erase({old->due, timerId});
  timers_.insert(timerId, timer);
  queue_.insert({timer.due, timerId});
}

bool PickEpollDispatcher::unregisterTimer(int timerId) {
  const auto it = timers_.find(timerId);
  if (it == timers_.end()) return false;
  queue_.erase({it->due, timerId});
  timers_.erase(it);
  return true;
}

bool PickEpollDispatcher::unregisterTimers(QObject* object) {
  bool found = false;
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->object != object) {
      ++it;
      continue;
    }
    queue_.erase({it->due, it.key()});
    it = timers_.erase(it);
    found = true;
  }
  return found;
}

QList<QAbstractEventDispatcher::TimerInfo> PickEpollDispatcher::registeredTimers(QObject* object) const {
  QList<TimerInfo> found;
  for (auto it = timers_.cbegin(); it != timers_.cend(); ++it) {
    if (it->object == object) found.append(TimerInfo(it.key(), int(it->interval), it->type));
  }
  return found;
}

int PickEpollDispatcher::remainingTime(int timerId) {
  const auto it = timers_.constFind(timerId);
  if (it == timers_.cend()) return -1;
  return int(std::max<qint64>(0, it->due - steadyMs()));
}

int PickEpollDispatcher::activateTimers() {
  const qint64 now = steadyMs();
  std::vector<int> due;
  for (auto it = queue_.begin(); it != queue_.end() && it->first <= now; ++it) due.push_back(it->second);
  int activated = 0;
  for (const int id : due) {
    // A handler before may have killed this timer, or its id gone to a new one.
    auto it = timers_.find(id);
    if (it == timers_.end() || it->due > now || it->firing) continue;
    queue_.erase({it->due, id});
    it->due += it->interval;
    // Turns missed while the thread was busy are not made up in a burst.
    if (it->due <= now) it->due = now + it->interval;
    queue_.insert({it->due, id});
    it->firing = true;
    QObject* object = it->object;
    QTimerEvent event(id);
    QCoreApplication::sendEvent(object, &event);
    ++activated;
    it = timers_.find(id);
    if (it != timers_.end() && it->object == object) it->firing = false;
  }
  return activated;
}

void PickEpollDispatcher::wakeUp() {
  if (wake_fd_ >= 0) eventfd_write(wake_fd_, 1);
}

void PickEpollDispatcher::interrupt() {
  interrupted_.store(true, std::memory_order_release);
  wakeUp();
}

}  // namespace zv

#include "moc_pick_epoll_dispatcher.cpp"
