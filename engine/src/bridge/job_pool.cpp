#include "bridge/job_pool.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <string>

#include "bridge/bridge_log.hpp"

namespace zv::bridge {
namespace {

// Workers run code of this library for the life of the process, so the
// library must not be unloaded under them.
void pin_this_library() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&pin_this_library), &info) != 0 && info.dli_fname != nullptr) {
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

}  // namespace

JobPool& JobPool::instance() {
  static JobPool* pool = [] {
    pin_this_library();
    const unsigned n = std::thread::hardware_concurrency();
    return new JobPool(n == 0 ? 1 : n);
  }();
  return *pool;
}

JobPool::JobPool(std::size_t workers) {
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    workers_.emplace_back([this] { run_worker(); });
    const std::string name = "zv-job-" + std::to_string(i);
    pthread_setname_np(workers_.back().native_handle(), name.c_str());
    workers_.back().detach();
  }
}

bool JobPool::submit(Job job) {
  try {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    queued_.fetch_add(1);
  } catch (...) {
    return false;
  }
  wake_.notify_one();
  return true;
}

void JobPool::run_worker() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty(); });
      job = std::move(queue_.front());
      queue_.pop_front();
      queued_.fetch_sub(1);
    }
    // Jobs guard themselves; anything escaping here is already reported.
    try {
      job();
    } catch (...) {
      log_warning("a job let an exception escape its guard");
    }
  }
}

}  // namespace zv::bridge
