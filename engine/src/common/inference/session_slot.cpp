/*
 * Admits runs to one session by two counts kept under one mutex: runs now inside and swaps
 * waiting. lock() hands out a Guard whose destructor calls release(), and replace() waits for the
 * runs to drain. Both sides wait on the same condition variable.
 */
#include "common/inference/session_slot.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "common/log/log.hpp"

namespace zv {

SessionSlot::SessionSlot(std::unique_ptr<OnnxSession> session, unsigned runs_at_once)
    : session_(std::move(session)), runs_at_once_(std::max(runs_at_once, 1u)) {}

SessionSlot::Guard::Guard(SessionSlot* slot, OnnxSession* session)
    : slot_(slot), session_(session), exceptions_(std::uncaught_exceptions()) {}

// The moved-from guard loses its slot, so one lock is released once.
SessionSlot::Guard::Guard(Guard&& other) noexcept
    : slot_(std::exchange(other.slot_, nullptr)), session_(other.session_), exceptions_(other.exceptions_) {}

SessionSlot::Guard::~Guard() {
  // Compares with the count at lock time, so a guard taken while another exception unwinds is not
  // marked failed.
  if (slot_) slot_->release(std::uncaught_exceptions() > exceptions_);
}

unsigned SessionSlot::width() const {
  return session_ && session_->ep() == EpKind::Cpu ? runs_at_once_ : 1u;
}

SessionSlot::Guard SessionSlot::lock() {
  std::unique_lock<std::mutex> held(mu_);
  changed_.wait(held, [&] { return replacing_ == 0 && running_ < width(); });
  ++running_;
  const bool poisoned = poisoned_;
  // Stays valid after the unlock, as replace() cannot swap while running_ counts this run.
  OnnxSession* session = session_.get();
  held.unlock();
  if (poisoned) log::warn("zorvik_ai_native::common::onnx_runtime", "[onnx] SessionSlot 锁已中毒，恢复后继续");
  return Guard(this, session);
}

void SessionSlot::release(bool failed) {
  {
    std::lock_guard<std::mutex> held(mu_);
    if (failed) poisoned_ = true;
    --running_;
  }
  changed_.notify_all();
}

void SessionSlot::replace(std::unique_ptr<OnnxSession> session) {
  {
    std::unique_lock<std::mutex> held(mu_);
    // Announced before waiting, or a stream of new runs could hold the swap off.
    ++replacing_;
    changed_.wait(held, [&] { return running_ == 0; });
    std::swap(session_, session);
    --replacing_;
  }
  changed_.notify_all();
  // The old session is dropped here, with the slot already free.
}

unsigned SessionSlot::running() const {
  std::lock_guard<std::mutex> held(mu_);
  return running_;
}

void SessionSlot::mark_poisoned_for_testing() {
  std::lock_guard<std::mutex> held(mu_);
  poisoned_ = true;
}

}  // namespace zv
