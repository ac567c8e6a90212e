#pragma once

// The process-wide slots where long group-photo operations leave their
// output for the application to take once, and the lock that lets import
// batches run one at a time. Each is created empty on first use. A lock left
// by a failure inside is not kept broken: its next user logs a warning,
// empties what it guarded and goes on, so one fault does not disable the
// operation until restart.

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

// A mutex that notices a holder leaving by an exception.
class RebuildingMutex {
 public:
  class Guard {
   public:
    Guard(RebuildingMutex& m) : m_(m), lock_(m.mu_), exceptions_(std::uncaught_exceptions()) {}
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_) m_.poisoned_ = true;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    RebuildingMutex& m_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  explicit RebuildingMutex(const char* name) : name_(name) {}
  // Takes the lock; true when it was poisoned (the mark is cleared and a
  // warning naming the lock logged; the caller rebuilds what it guards).
  bool lock_into(std::optional<Guard>& guard);
  void mark_poisoned_for_testing();

 private:
  std::mutex mu_;
  bool poisoned_ = false;
  const char* name_;
};

template <typename T>
class ResultSlot {
 public:
  ResultSlot(const char* name, const char* empty_text) : mutex_(name), empty_text_(empty_text) {}

  void store(T value) {
    std::optional<RebuildingMutex::Guard> g;
    mutex_.lock_into(g);
    value_ = std::move(value);
  }
  // Moves the value out; the empty text when there is none.
  Result<T> take() {
    std::optional<RebuildingMutex::Guard> g;
    if (mutex_.lock_into(g)) value_.reset();
    if (!value_) return make_error(empty_text_);
    T out = std::move(*value_);
    value_.reset();
    return out;
  }
  RebuildingMutex& mutex_for_testing() { return mutex_; }

 private:
  RebuildingMutex mutex_;
  const char* empty_text_;
  std::optional<T> value_;
};

using bridge::Bytes;

ResultSlot<Bytes>& preview_batch_result();
ResultSlot<std::string>& export_batch_result();
ResultSlot<Bytes>& export_batch_packed_result();
ResultSlot<bridge::OgpImportPipelineBatchOutput>& import_pipeline_result();
// Held by an import batch for its whole run.
RebuildingMutex& import_pipeline_guard();

}  // namespace zv::optimal_group_photo
