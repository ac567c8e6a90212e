/*
 * Issues task ids and tracks the tasks in process-wide tables, each behind its own lock.
 * Cancelling is cooperative: cancel_tasks_of_type only marks ids, and a task has to poll
 * is_task_cancelled and then drop its guard, whose destructor calls unregister_task and so ends
 * the wait. Only the lookup inside cancel_tasks_of_type holds two locks at once, running before
 * types; keep that order in new code.
 */
#include "face_cluster/task_registry.hpp"

#include <atomic>
#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/log/log.hpp"

namespace zv::face_cluster::service {

namespace {

// The accessors below hand this out unlocked, so callers must hold mu while they touch data.
template <typename T>
struct Registry {
  RecoveringMutex mu;
  T data;
};

Registry<std::unordered_set<uint64_t>>& running() {
  static Registry<std::unordered_set<uint64_t>> r;
  return r;
}
// Holds views, not copies, so the type text has to outlive its entry.
Registry<std::unordered_map<uint64_t, std::string_view>>& types() {
  static Registry<std::unordered_map<uint64_t, std::string_view>> r;
  return r;
}
Registry<std::unordered_set<uint64_t>>& cancelled() {
  static Registry<std::unordered_set<uint64_t>> r;
  return r;
}

// Starts at 1 because id 0 marks a guard that was moved from.
std::atomic<uint64_t> next_task_id{1};

bool known_type(std::string_view type) { return type == kFaceClusteringTask || type == kOgpImportTask; }

}  // namespace

// Remembers how many exceptions were already in flight. A guard taken by unregister_task during
// unwinding starts at 1 and ends at 1, so it does not poison the lock.
RecoveringMutex::Guard::Guard(RecoveringMutex& m, std::string_view name)
    : m_(m), lock_(m.mu_), exceptions_(std::uncaught_exceptions()) {
  if (m_.poisoned_) {
    log::error(kServiceTarget, "互斥锁已中毒，继续恢复: " + std::string(name));
  }
}

RecoveringMutex::Guard::~Guard() {
  // The body runs before lock_ is destroyed, so the flag is written with the mutex still held.
  if (std::uncaught_exceptions() > exceptions_) m_.poisoned_ = true;
}

void RecoveringMutex::mark_poisoned() {
  std::lock_guard<std::mutex> l(mu_);
  poisoned_ = true;
}

bool RecoveringMutex::poisoned() {
  std::lock_guard<std::mutex> l(mu_);
  return poisoned_;
}

// The braced return builds the guard directly in the caller, which is needed as it can be neither
// copied nor moved.
RecoveringMutex::Guard lock_recovering(RecoveringMutex& mutex, std::string_view name) { return {mutex, name}; }

FaceTaskGuard::~FaceTaskGuard() {
  if (id_ != 0) unregister_task(*this);
}

FaceTaskGuard register_task(std::string_view type) {
  const uint64_t id = next_task_id.fetch_add(1);
  // An unknown type still uses up an id and gets a guard, but is not tabled or logged;
  // unregister_task skips it by the same test.
  if (known_type(type)) {
    {
      auto g = lock_recovering(running().mu, "RUNNING_FACE_TASKS");
      running().data.insert(id);
    }
    {
      auto g = lock_recovering(types().mu, "RUNNING_TASK_TYPES");
      types().data[id] = type;
    }
    log::info(kServiceTarget, "任务 #" + std::to_string(id) + " (" + std::string(type) + ") 已启动");
  }
  return FaceTaskGuard(type, id);
}

void unregister_task(const FaceTaskGuard& guard) {
  if (!known_type(guard.type())) return;
  const uint64_t id = guard.id();
  {
    auto g = lock_recovering(running().mu, "RUNNING_FACE_TASKS");
    running().data.erase(id);
  }
  {
    auto g = lock_recovering(types().mu, "RUNNING_TASK_TYPES");
    types().data.erase(id);
  }
  {
    auto g = lock_recovering(cancelled().mu, "CANCELLED_TASKS");
    cancelled().data.erase(id);
  }
  log::info(kServiceTarget, "任务 #" + std::to_string(id) + " (" + std::string(guard.type()) + ") 已结束");
}

bool is_task_cancelled(uint64_t id) {
  auto g = lock_recovering(cancelled().mu, "CANCELLED_TASKS");
  return cancelled().data.count(id) > 0;
}

uint64_t cancel_tasks_of_type(std::string_view type) {
  // Takes a snapshot under both locks and frees them on return, so neither is held while marking
  // or sleeping and tasks can unregister meanwhile.
  const auto of_type = [&] {
    std::vector<uint64_t> ids;
    auto a = lock_recovering(running().mu, "RUNNING_FACE_TASKS");
    auto b = lock_recovering(types().mu, "RUNNING_TASK_TYPES");
    for (uint64_t id : running().data) {
      auto it = types().data.find(id);
      if (it != types().data.end() && it->second == type) ids.push_back(id);
    }
    return ids;
  };
  const std::string name(type);
  const std::vector<uint64_t> marked = of_type();
  if (marked.empty()) {
    log::info(kServiceTarget, "没有正在运行的 " + name + " 任务");
    return 0;
  }
  log::warn(kServiceTarget, "取消 " + std::to_string(marked.size()) + " 个正在运行的 " + name + " 任务");
  {
    auto g = lock_recovering(cancelled().mu, "CANCELLED_TASKS");
    for (uint64_t id : marked) {
      cancelled().data.insert(id);
      log::info(kServiceTarget, "已标记任务 #" + std::to_string(id) + " 为取消状态");
    }
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Looks the type up afresh, so a task registered after the marking is waited for too, though
    // unmarked.
    const size_t left = of_type().size();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto ms = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    if (left == 0) {
      log::info(kServiceTarget, name + " 任务已全部退出 (耗时 " + std::to_string(ms) + "ms)");
      // Can be 0 even when tasks were marked, if they left within the first millisecond.
      return ms;
    }
    // Whole seconds are cut off: 2999 ms counts as 2 and waits on, 3000 ms counts as 3 and gives
    // up.
    if (std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() > 2) {
      log::warn(kServiceTarget, "等待 " + name + " 任务退出超时，仍有 " + std::to_string(left) + " 个在运行");
      return ms;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool is_running(uint64_t id) {
  auto g = lock_recovering(running().mu, "RUNNING_FACE_TASKS");
  return running().data.count(id) > 0;
}

bool has_type_entry(uint64_t id) {
  auto g = lock_recovering(types().mu, "RUNNING_TASK_TYPES");
  return types().data.count(id) > 0;
}

namespace testing {
RecoveringMutex& running_face_tasks_mutex() { return running().mu; }
RecoveringMutex& running_task_types_mutex() { return types().mu; }
RecoveringMutex& cancelled_tasks_mutex() { return cancelled().mu; }
}  // namespace testing

}  // namespace zv::face_cluster::service
