#include "service/pick_server/transport/pick_deadlines.h"

#include <algorithm>
#include <utility>

#include "service/pick_server/transport/pick_connection_caps.h"

namespace zv {

PickDeadlines::PickDeadlines(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  // Due to the millisecond: the next deadline may be a connection's
  // timeout as short as a test makes it.
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &PickDeadlines::fireDue);
}

PickDeadlines::~PickDeadlines() {
  for (auto& [due, entry] : due_) {
    if (entry.owner) entry.owner->deadlines_ = nullptr;
  }
}

void PickDeadlines::after(int ms, QObject* context, std::function<void()> fire) {
  add(PickConnectionCaps::now() + std::max(1, ms), Entry{nullptr, context, std::move(fire)});
}

PickDeadlines::Due::iterator PickDeadlines::add(qint64 due, Entry entry) {
  // Later than one already set, it goes after it: equal times fire in the
  // order they were set.
  const auto it = due_.emplace_hint(due_.upper_bound(due), due, std::move(entry));
  // The timer is moved only to an earlier time; one that fires early finds
  // nothing due and waits again.
  if (!timer_.isActive() || due < timer_due_) arm();
  return it;
}

void PickDeadlines::arm() {
  if (due_.empty()) return timer_.stop();
  timer_due_ = due_.begin()->first;
  timer_.start(int(std::max<qint64>(0, timer_due_ - PickConnectionCaps::now())));
}

void PickDeadlines::fireDue() {
  const qint64 now = PickConnectionCaps::now();
  // What a call sets anew is due a millisecond later at least: never in
  // this round.
  while (!due_.empty() && due_.begin()->first <= now) {
    Entry entry = std::move(due_.begin()->second);
    due_.erase(due_.begin());
    if (PickDeadline* owner = entry.owner) {
      owner->deadlines_ = nullptr;
      // The owner may be freed by its own call.
      const std::function<void()> fire = owner->fire_;
      fire();
    } else if (entry.context) {
      entry.fire();
    }
  }
  arm();
}

void PickDeadline::start(PickDeadlines& deadlines, int ms) {
  stop();
  at_ = deadlines.add(PickConnectionCaps::now() + std::max(1, ms), PickDeadlines::Entry{this, {}, {}});
  deadlines_ = &deadlines;
}

void PickDeadline::stop() {
  if (!deadlines_) return;
  std::exchange(deadlines_, nullptr)->drop(at_);
}

}  // namespace zv
