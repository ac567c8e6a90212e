#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/unique_function.hpp"

namespace zv::bridge {

// The engine's job threads: one worker per logical processor fed by one
// unbounded first-in, first-out queue. Created on first use and never shut
// down (jobs may still run while the process exits).
class JobPool {
 public:
  using Job = UniqueFunction<void()>;

  static JobPool& instance();

  // Queues the job; false when the pool can take no more work.
  bool submit(Job job);

  std::size_t worker_count() const { return workers_.size(); }
  std::size_t queued() const { return queued_.load(); }

 private:
  explicit JobPool(std::size_t workers);
  void run_worker();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::atomic<std::size_t> queued_{0};
  std::vector<std::thread> workers_;
};

}  // namespace zv::bridge
