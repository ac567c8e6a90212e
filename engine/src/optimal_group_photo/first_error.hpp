#pragma once

// The first failure of a parallel run: every item hands its result to
// keep_first_error, which passes values through and keeps one error in the
// run's slot. It never blocks; an error that meets a busy slot is dropped, so
// which of several failures is kept depends on timing.
//
//   FirstErrorSlot first;
//   parallel_rows(n, [&](size_t b, size_t e) { keep_first_error(first, row_kernel(b, e)); });
//   if (auto e = first.take()) return *e;

#include <mutex>
#include <optional>
#include <utility>

#include "common/result.hpp"

namespace zv::optimal_group_photo {

class FirstErrorSlot {
 public:
  // The kept error, if any item failed; read after the run.
  std::optional<Error> take() {
    std::lock_guard<std::mutex> l(mu_);
    return std::exchange(error_, std::nullopt);
  }

 private:
  template <typename T>
  friend std::optional<T> keep_first_error(FirstErrorSlot& slot, Result<T> result);

  std::mutex mu_;
  std::optional<Error> error_;
};

template <typename T>
std::optional<T> keep_first_error(FirstErrorSlot& slot, Result<T> result) {
  if (result.ok()) return std::move(result).value();
  std::unique_lock<std::mutex> lock(slot.mu_, std::try_to_lock);
  if (lock.owns_lock() && !slot.error_) slot.error_ = result.error();
  return std::nullopt;
}

}  // namespace zv::optimal_group_photo
