/*
 * Runs queued jobs on a fixed set of low-priority threads and hands out two lazily built pools for
 * the whole process. submit() appends under the mutex and wakes one worker, which takes the job
 * out and runs it with the mutex free. Stopping lets the workers empty the queue before they are
 * joined.
 */
#include "optimal_group_photo/stage_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/log/log.hpp"
#include "common/system/panic_text.hpp"
#include "common/system/system_info.hpp"
#include "common/system/thread_priority.hpp"
#include "optimal_group_photo/face_stage_records.hpp"

namespace zv::optimal_group_photo {

// The test for l > 2 keeps the unsigned subtraction from wrapping: 1 logical processor gives 0,
// raised to 1, while 16 give 14, cut to 12.
uint32_t crop_pool_threads(uint32_t logical) {
  const uint32_t l = std::max<uint32_t>(logical, 1);
  return std::min<uint32_t>(std::max<uint32_t>(l > 2 ? l - 2 : 0, 1), 12);
}

uint32_t prep_pool_threads(uint32_t physical) { return std::min<uint32_t>(std::max<uint32_t>(physical / 2, 1), 6); }

std::string pool_thread_name(std::string_view pool, size_t index) {
  return std::string(pool) + "-" + std::to_string(index);
}

WorkPool::WorkPool(size_t threads, std::string name, bool name_threads) : name_(std::move(name)) {
  const size_t n = std::max<size_t>(threads, 1);
  try {
    for (size_t i = 0; i < n; ++i) {
      workers_.emplace_back([this] { run_worker(); });
      if (name_threads) {
        // The system keeps at most 15 characters of a thread's name.
        const int rc = pthread_setname_np(workers_.back().native_handle(), pool_thread_name(name_, i).c_str());
        if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_setname_np");
      }
    }
  } catch (...) {
    // A constructor that throws gets no destructor call, and destroying a joinable std::thread
    // ends the process, so the workers already running are joined here.
    stop();
    throw;
  }
}

WorkPool::~WorkPool() { stop(); }

void WorkPool::stop() {
  {
    // Setting the flag under the mutex keeps a worker from missing the wake-up between testing its
    // condition and going to sleep.
    std::lock_guard<std::mutex> l(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_)
    if (t.joinable()) t.join();
}

void WorkPool::submit(Job job) {
  {
    std::lock_guard<std::mutex> l(mu_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void WorkPool::run_worker() {
  system::lower_this_thread_priority();
  for (;;) {
    // Declared inside the loop, so whatever a job captured is released before the worker waits
    // again.
    Job job;
    {
      std::unique_lock<std::mutex> l(mu_);
      wake_.wait(l, [&] { return stopping_ || !queue_.empty(); });
      // Reached with an empty queue only when stopping, so jobs already queued still run.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      job();
    } catch (...) {
      log::warn(kImportTarget, "[ogp 导入] 共享线程池 " + name_ + " 任务异常退出: " +
                                   system::panic_payload_text(std::current_exception()));
    }
  }
}

Result<std::shared_ptr<WorkPool>> build_shared_pool(size_t threads, const std::string& name) {
  try {
    return std::make_shared<WorkPool>(threads, name);
  } catch (const std::exception& e) {
    log::warn(kImportTarget, "[ogp 导入] 共享线程池 " + name + " 创建失败，回退单线程: " + e.what());
  }
  try {
    // Left unnamed, because a refused name may be what made the first attempt fail.
    return std::make_shared<WorkPool>(1, name, false);
  } catch (const std::exception&) {
    return make_error(kFallbackPoolText);
  }
}

namespace {

WorkPool& shared_pool(std::once_flag& once, std::shared_ptr<WorkPool>*& slot, size_t threads, const char* name) {
  // If the build throws, call_once leaves the flag unset and the next caller tries again.
  std::call_once(once, [&] {
    auto built = build_shared_pool(threads, name);
    if (!built.ok()) throw std::runtime_error(built.message());
    // Never destroyed: stage jobs of any photo may still be queued at exit.
    slot = new std::shared_ptr<WorkPool>(std::move(*built));
  });
  return **slot;
}

}  // namespace

WorkPool& import_crop_pool() {
  static std::once_flag once;
  static std::shared_ptr<WorkPool>* pool = nullptr;
  return shared_pool(once, pool, crop_pool_threads(system::logical_processor_count()), kCropPoolName);
}

WorkPool& import_prep_pool() {
  static std::once_flag once;
  static std::shared_ptr<WorkPool>* pool = nullptr;
  return shared_pool(once, pool, prep_pool_threads(system::physical_core_count()), kPrepPoolName);
}

}  // namespace zv::optimal_group_photo
