#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>

namespace zv {

class PickDeadline;

// The deadlines of a port's connections, kept in order and driven by one
// timer. The event loop keeps its timers in a flat list it walks to start
// or stop each one: with a timer for each of thousands of held
// connections, that walk cost the server a share of its time that grew
// with the flood. Lives on its connections' thread; deadlines still set
// when it is freed never fire.
class PickDeadlines : public QObject {
 public:
  explicit PickDeadlines(QObject* parent = nullptr);
  ~PickDeadlines() override;

  // Calls `fire` once in `ms`, unless `context` is freed by then.
  void after(int ms, QObject* context, std::function<void()> fire);
  // Deadlines set now, and when the timer next fires (0: it is not running).
  int pending() const { return int(due_.size()); }
  qint64 timerDue() const { return timer_.isActive() ? timer_due_ : 0; }

 private:
  friend class PickDeadline;
  struct Entry {
    PickDeadline* owner = nullptr;  // or a one-time call:
    QPointer<QObject> context;
    std::function<void()> fire;
  };
  using Due = std::multimap<qint64, Entry>;
  Due::iterator add(qint64 due, Entry entry);
  void drop(Due::iterator it) { due_.erase(it); }
  void fireDue();
  void arm();

  Due due_;
  QTimer timer_;
  qint64 timer_due_ = 0;
};

// One deadline that may be set again and again, as a timer that fires
// once: `fire` is called when it is due, after which it is not active.
// Freed or stopped first, it never fires.
class PickDeadline {
 public:
  explicit PickDeadline(std::function<void()> fire) : fire_(std::move(fire)) {}
  ~PickDeadline() { stop(); }
  PickDeadline(const PickDeadline&) = delete;
  PickDeadline& operator=(const PickDeadline&) = delete;

  // Due in `ms` (at least one) on `deadlines`, replacing any earlier one.
  void start(PickDeadlines& deadlines, int ms);
  void stop();
  bool isActive() const { return deadlines_ != nullptr; }

 private:
  friend class PickDeadlines;
  std::function<void()> fire_;
  PickDeadlines* deadlines_ = nullptr;
  PickDeadlines::Due::iterator at_;
};

}  // namespace zv
