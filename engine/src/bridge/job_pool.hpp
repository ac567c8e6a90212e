#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/unique_function.hpp"

namespace zv::bridge {

// The engine's job threads: one worker per logical processor fed by one
// unbounded first-in, first-out queue. A worker that has just finished a job
// stays awake a little while for the next one: a call that follows at once
// (the application read the reply and sends again) then starts without a
// sleeping thread being woken. The process-wide pool is created on
// first use and closed when the application shuts down, so no job runs on
// while the process exits and its static state is destroyed.
class JobPool {
 public:
  using Job = UniqueFunction<void()>;

  static JobPool& instance();
  // The process-wide pool when it was ever created.
  static JobPool* existing();

  explicit JobPool(std::size_t workers);
  // Closes the pool and joins its workers.
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // Queues the job; false when the pool can take no more work.
  bool submit(Job job);

  // Takes no more work, drops the queued jobs unrun and waits up to `wait`
  // for the running ones to end; true when none runs any more.
  bool close(std::chrono::milliseconds wait);

  std::size_t worker_count() const { return workers_.size(); }
  std::size_t queued() const { return queued_.load(); }
  std::size_t running() const { return running_.load(); }

 private:
  void run_worker();
  // Waits awake, for a while, until a submitter claims this worker or a job
  // is queued; returns at once when another worker already waits awake.
  void await_claim();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  bool closing_ = false;
  std::atomic<std::size_t> queued_{0};
  std::atomic<std::size_t> running_{0};
  // 1 while a worker waits awake; a submitter that sets it back to 0 has
  // handed its job to that worker and wakes no other.
  std::atomic<int> awake_{0};
  std::vector<std::thread> workers_;
};

}  // namespace zv::bridge
