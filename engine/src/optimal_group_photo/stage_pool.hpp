#pragma once

// The two process-wide pools the per-face stages of every group-photo import
// share: "ogp-crop" for tiles and "ogp-prep" for chips. Each is built on first
// use and lives until the process ends. A pool whose named threads cannot be
// started falls back, with one warning, to a single unnamed thread.
//
//   import_crop_pool().submit([sender = tx.clone()] { ... });

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/unique_function.hpp"
#include "common/result.hpp"

namespace zv::optimal_group_photo {

inline constexpr const char* kCropPoolName = "ogp-crop";
inline constexpr const char* kPrepPoolName = "ogp-prep";
inline constexpr const char* kFallbackPoolText = "ogp import fallback pool";

// min(max(L − 2, 1), 12) for L logical processors.
uint32_t crop_pool_threads(uint32_t logical);
// min(max(P / 2, 1), 6) for P physical cores.
uint32_t prep_pool_threads(uint32_t physical);
// "<pool>-<index>", the first crop thread being ogp-crop-0.
std::string pool_thread_name(std::string_view pool, size_t index);

// A fixed set of worker threads fed by one first-in, first-out queue, each
// behind the interface (`system::lower_this_thread_priority`). A job that
// throws is logged and dropped; the worker goes on.
class WorkPool {
 public:
  using Job = bridge::UniqueFunction<void()>;

  // Starts `threads` workers (at least one), each named by pool_thread_name
  // when `name_threads` is set; `name` also names the pool in log lines.
  // Throws std::system_error when a thread cannot be started or named; the
  // threads already started are stopped first.
  WorkPool(size_t threads, std::string name, bool name_threads = true);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  void submit(Job job);
  size_t thread_count() const { return workers_.size(); }
  const std::string& name() const { return name_; }

 private:
  void run_worker();
  void stop();

  std::string name_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The named pool of `threads`; when it cannot be built, one warning and a
// one-thread pool without names; error "ogp import fallback pool" when that
// fails too.
Result<std::shared_ptr<WorkPool>> build_shared_pool(size_t threads, const std::string& name);

// The process's shared pools, built on the first call (later callers wait for
// that build). Throw std::runtime_error("ogp import fallback pool") when no
// pool could be built, which ends the asking stage thread abnormally.
WorkPool& import_crop_pool();
WorkPool& import_prep_pool();

}  // namespace zv::optimal_group_photo
