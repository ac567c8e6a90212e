#pragma once

// Registration of running face-service tasks so they can be cancelled: the
// running ids, their types and the ids marked for cancellation. A task holds
// a FaceTaskGuard for its whole run; dropping it (also while unwinding)
// takes the task out of all three registries.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace zv::face_cluster::service {

inline constexpr const char* kServiceTarget = "zorvik_ai_native::face_cluster::service";
inline constexpr std::string_view kFaceClusteringTask = "face_clustering";
inline constexpr std::string_view kOgpImportTask = "ogp_import";

// A registry lock that remembers a holder that left by an exception. The
// mark stays: every later user logs it and carries on with the data.
class RecoveringMutex {
 public:
  class Guard {
   public:
    Guard(RecoveringMutex& m, std::string_view name);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    RecoveringMutex& m_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  void mark_poisoned();
  bool poisoned();

 private:
  std::mutex mu_;
  bool poisoned_ = false;
};

// Logs "互斥锁已中毒，继续恢复: <name>" when the lock was poisoned.
RecoveringMutex::Guard lock_recovering(RecoveringMutex& mutex, std::string_view name);

class FaceTaskGuard {
 public:
  FaceTaskGuard(std::string_view type, uint64_t id) : type_(type), id_(id) {}
  ~FaceTaskGuard();
  FaceTaskGuard(FaceTaskGuard&& other) noexcept : type_(other.type_), id_(other.id_) { other.id_ = 0; }
  FaceTaskGuard(const FaceTaskGuard&) = delete;
  FaceTaskGuard& operator=(const FaceTaskGuard&) = delete;
  FaceTaskGuard& operator=(FaceTaskGuard&&) = delete;

  uint64_t id() const { return id_; }
  std::string_view type() const { return type_; }

 private:
  std::string_view type_;  // static text
  uint64_t id_;            // 0 once moved from
};

// `type` must outlive the guard (the two known types are static texts).
FaceTaskGuard register_task(std::string_view type);
void unregister_task(const FaceTaskGuard& guard);

bool is_task_cancelled(uint64_t id);
// Marks every running task of the type and waits (polling every 50 ms, about
// 3 s at most) until none of that type is registered; returns the
// milliseconds waited, 0 when none ran.
uint64_t cancel_tasks_of_type(std::string_view type);

// Registry views for tests and diagnostics.
bool is_running(uint64_t id);
bool has_type_entry(uint64_t id);

namespace testing {
RecoveringMutex& running_face_tasks_mutex();
RecoveringMutex& running_task_types_mutex();
RecoveringMutex& cancelled_tasks_mutex();
}  // namespace testing

}  // namespace zv::face_cluster::service
