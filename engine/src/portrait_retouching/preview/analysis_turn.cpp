#include "portrait_retouching/preview/analysis_turn.hpp"

#include <chrono>

namespace zv::retouch_preview {

namespace {

// How often a waiting opening asks whether it was stopped: a release takes
// the store's lock, which the waiter must not hold while it waits here.
constexpr auto kStopPoll = std::chrono::milliseconds(20);

}  // namespace

AnalysisTurn::Held& AnalysisTurn::Held::operator=(Held&& other) noexcept {
  if (this != &other) {
    if (turn_) turn_->give();
    turn_ = other.turn_;
    other.turn_ = nullptr;
  }
  return *this;
}

AnalysisTurn::Held::~Held() {
  if (turn_) turn_->give();
}

AnalysisTurn& AnalysisTurn::instance() {
  static AnalysisTurn turn;
  return turn;
}

AnalysisTurn::Held AnalysisTurn::take(uint64_t opening, const std::function<bool()>& stopped) {
  std::unique_lock lock(mu_);
  waiting_.insert(opening);
  for (;;) {
    if (!busy_ && *waiting_.rbegin() == opening) {
      waiting_.erase(waiting_.find(opening));
      busy_ = true;
      return Held(this);
    }
    cv_.wait_for(lock, kStopPoll);
    lock.unlock();
    const bool stop = stopped && stopped();
    lock.lock();
    if (stop) {
      waiting_.erase(waiting_.find(opening));
      lock.unlock();
      cv_.notify_all();  // the next one in line may be free to go now
      return Held();
    }
  }
}

void AnalysisTurn::give() {
  {
    std::lock_guard lock(mu_);
    busy_ = false;
  }
  cv_.notify_all();
}

}  // namespace zv::retouch_preview
