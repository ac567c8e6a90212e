/*
 * Keeps one process-wide count of reserved bytes under a mutex; a blocked `acquire` sleeps until a
 * `release` makes enough room.
 */
#include "common/system/decode_budget.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace zv::decode_budget {
namespace {

struct Budget {
  std::mutex mu;
  std::condition_variable cv;
  uint64_t in_use = 0;
};

Budget& budget() {
  static Budget b;
  return b;
}

}  // namespace

uint64_t acquire(uint64_t bytes) {
  // Unclamped, a request of 300,000,000 could never fit; clamped to 200,000,000, it waits until
  // nothing is in use.
  const uint64_t request = std::min(bytes, kBudgetBytes);
  auto& b = budget();
  std::unique_lock lock(b.mu);
  b.cv.wait(lock, [&] { return b.in_use + request <= kBudgetBytes; });
  b.in_use += request;
  return request;
}

void release(uint64_t bytes) {
  auto& b = budget();
  {
    std::lock_guard lock(b.mu);
    b.in_use -= std::min(bytes, b.in_use);
  }
  b.cv.notify_all();
}

uint64_t in_use() {
  auto& b = budget();
  std::lock_guard lock(b.mu);
  return b.in_use;
}

}  // namespace zv::decode_budget
