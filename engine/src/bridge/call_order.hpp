#pragma once

// The order in which the application sent its calls. Each call is stamped
// as it is queued, on the sender's thread; its work reads the stamp on the
// job thread. Two calls that start side by side on the job threads (an
// opening and the release the user's jump sent right after it) still tell
// which came first.

#include <cstdint>

namespace zv::bridge {

// A new stamp, greater than every one before it.
uint64_t stamp_call();

// The stamp of the call whose work runs on this thread; 0 outside a call
// (a test or a benchmark calling the work directly).
uint64_t current_call_order();

// Makes `order` the current call's stamp on this thread while it lives.
class CallOrderScope {
 public:
  explicit CallOrderScope(uint64_t order);
  ~CallOrderScope();
  CallOrderScope(const CallOrderScope&) = delete;
  CallOrderScope& operator=(const CallOrderScope&) = delete;

 private:
  uint64_t before_;
};

}  // namespace zv::bridge
