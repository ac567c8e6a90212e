#pragma once

// A mutex that remembers whether a holder left it by an exception, as the
// engine's shared state needs: some users recover (log and go on with the
// data unchanged), others treat it as a fault of the running operation.

#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>

namespace zv {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

class PoisonMutex {
 public:
  class Guard {
   public:
    explicit Guard(PoisonMutex& m) : m_(&m), lock_(m.mu_), exceptions_(std::uncaught_exceptions()) {}
    ~Guard() {
      if (m_ && std::uncaught_exceptions() > exceptions_) m_->poisoned_ = true;
    }
    Guard(Guard&& other) noexcept
        : m_(other.m_), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {
      other.m_ = nullptr;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    PoisonMutex* m_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // Takes the lock whatever happened before.
  Guard lock() { return Guard(*this); }
  // Takes the lock; a poisoned lock throws, so the operation frame reports a fault.
  Guard lock_or_throw() {
    Guard g(*this);
    if (poisoned_) throw std::runtime_error(kPoisonedLockText);
    return g;
  }
  // Only read while holding the lock.
  bool poisoned() const { return poisoned_; }
  void mark_poisoned_for_testing() { poisoned_ = true; }

 private:
  std::mutex mu_;
  bool poisoned_ = false;
};

}  // namespace zv
