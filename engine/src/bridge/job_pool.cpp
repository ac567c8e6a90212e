#include "bridge/job_pool.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "bridge/bridge_log.hpp"
#include "common/system/vector_state.hpp"

namespace zv::bridge {
namespace {

// About the time the application takes to read a reply and send its next
// call; a worker waits awake no longer than this after a job.
constexpr auto kAwakeAfterJob = std::chrono::microseconds(50);

void job_pool_cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Workers run code of this library for the life of the process, so the
// library must not be unloaded under them.
void pin_this_library() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&pin_this_library), &info) != 0 && info.dli_fname != nullptr) {
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

}  // namespace

std::atomic<JobPool*> g_pool{nullptr};

JobPool& JobPool::instance() {
  static JobPool* pool = [] {
    pin_this_library();
    const unsigned n = std::thread::hardware_concurrency();
    auto* created = new JobPool(n == 0 ? 1 : n);  // never destroyed
    g_pool.store(created);
    return created;
  }();
  return *pool;
}

JobPool* JobPool::existing() { return g_pool.load(); }

JobPool::JobPool(std::size_t workers) {
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    workers_.emplace_back([this] { run_worker(); });
    const std::string name = "zv-job-" + std::to_string(i);
    pthread_setname_np(workers_.back().native_handle(), name.c_str());
  }
}

JobPool::~JobPool() {
  {
    std::unique_lock lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) {
    if (t.joinable()) t.join();
  }
}

bool JobPool::submit(Job job) {
  try {
    std::lock_guard lock(mutex_);
    if (closing_) return false;
    queue_.push_back(std::move(job));
    queued_.fetch_add(1);
  } catch (...) {
    return false;
  }
  // A worker waiting awake takes the job when it next looks at the queue
  // (under the lock, after the push above); else a sleeping one is woken.
  int awake = 1;
  if (!awake_.compare_exchange_strong(awake, 0)) wake_.notify_one();
  return true;
}

void JobPool::await_claim() {
  int idle = 0;
  if (!awake_.compare_exchange_strong(idle, 1)) return;
  const auto until = std::chrono::steady_clock::now() + kAwakeAfterJob;
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (awake_.load(std::memory_order_acquire) == 0) return;  // claimed
      if (queued_.load(std::memory_order_relaxed) != 0) break;
      job_pool_cpu_relax();
    }
    if (queued_.load(std::memory_order_relaxed) != 0 || std::chrono::steady_clock::now() >= until) break;
  }
  // Failing means a submitter claimed this worker at the last moment; it
  // looks at the queue next either way.
  int mine = 1;
  awake_.compare_exchange_strong(mine, 0);
}

bool JobPool::close(std::chrono::milliseconds wait) {
  std::deque<Job> dropped;
  bool idle = false;
  {
    std::unique_lock lock(mutex_);
    closing_ = true;
    dropped.swap(queue_);
    queued_.store(0);
    wake_.notify_all();
    idle = idle_.wait_for(lock, wait, [this] { return running_.load() == 0; });
  }
  if (!dropped.empty()) log_warning(std::to_string(dropped.size()) + " queued jobs dropped at shutdown");
  if (!idle) log_warning(std::to_string(running_.load()) + " jobs still running at shutdown");
  return idle;
}

void JobPool::run_worker() {
  bool after_job = false;
  for (;;) {
    Job job;
    // Claimed or not, the queue is looked at under the lock below before
    // sleeping, so no job is left waiting.
    if (after_job) await_claim();
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (closing_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      queued_.fetch_sub(1);
      running_.fetch_add(1);
    }
    // Each job from clean vector registers, whatever the one before (or the
    // thread that made this one) left in them.
    system::clear_upper_vector_state();
    // Jobs guard themselves; anything escaping here is already reported.
    try {
      job();
    } catch (...) {
      log_warning("a job let an exception escape its guard");
    }
    job.reset();
    {
      std::lock_guard lock(mutex_);
      running_.fetch_sub(1);
    }
    idle_.notify_all();
    after_job = true;
  }
}

}  // namespace zv::bridge
