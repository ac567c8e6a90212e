/*
 * Runs posted work one item at a time, in posting order, on a single helper thread that the first
 * post starts. If that thread cannot be started, the caller runs the work itself. One mutex guards
 * the queue, counters and closing flag, and one condition variable wakes both the helper and the
 * waiters.
 */
#include "common/parallel/run_beside.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace zv {

namespace {

class BesideThread {
 public:
  ~BesideThread() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    // serve() returns only on an empty queue, so work still queued runs before this join ends.
    if (thread_.joinable()) thread_.join();
  }

  // False when no thread could be started for the work.
  bool post(std::function<void()>& work) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { serve(); });
      } catch (const std::system_error&) {
        // work has not been moved from yet, so run_beside can still call it.
        return false;
      }
    }
    queue_.push_back(std::move(work));
    ++posted_;
    wake_.notify_all();
    return true;
  }

  void wait_until_done() {
    std::unique_lock<std::mutex> held(mutex_);
    // Fixed on entry: with 3 posted, the wait ends at done_ 3 even if a fourth arrives meanwhile.
    const unsigned long long target = posted_;
    wake_.wait(held, [&] { return done_ >= target; });
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> held(mutex_);
    for (;;) {
      wake_.wait(held, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      std::function<void()> work = std::move(queue_.front());
      queue_.pop_front();
      held.unlock();
      try {
        work();
      } catch (...) {
        // Freeing work has no one to tell; the next work still runs.
      }
      // Destroys the captures outside the lock and before counting the item as done, so waiters
      // return after their memory is released.
      work = nullptr;
      held.lock();
      ++done_;
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  unsigned long long posted_ = 0, done_ = 0;
  bool closing_ = false;
  std::thread thread_;
};

BesideThread& beside_thread() {
  static BesideThread thread;
  return thread;
}

}  // namespace

void run_beside(std::function<void()> work) {
  if (!work) return;
  if (!beside_thread().post(work)) work();
}

void wait_for_work_beside() { beside_thread().wait_until_done(); }

}  // namespace zv
