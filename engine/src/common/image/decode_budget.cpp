/*
 * Refuses a picture whose decoded pixels would not fit a byte budget, which is half the physical
 * memory capped at 16 GiB, worked out once per process unless an override is set. The size check
 * divides before it multiplies, so very large sides cannot wrap around and pass.
 */
#include "common/image/decode_budget.hpp"

#include "common/system/system_info.hpp"

#include <algorithm>
#include <atomic>
#include <string>

namespace zv::image_utils {

namespace {

std::atomic<uint64_t> g_budget_override{0};

uint64_t budget_bytes() {
  if (const uint64_t forced = g_budget_override.load(std::memory_order_relaxed)) return forced;
  static const uint64_t budget = [] {
    const uint64_t cap = 16ull << 30;
    const uint64_t total = system::total_physical_memory();
    return total == 0 ? cap : std::min(cap, total / 2);
  }();
  return budget;
}

}  // namespace

void testing_set_decode_budget(uint64_t bytes) { g_budget_override.store(bytes, std::memory_order_relaxed); }

Status check_decode_budget(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
  const uint64_t limit = budget_bytes();
  // The first comparison proves width * height cannot wrap before the second uses it. With a limit
  // of 100, 10x5 at 3 bytes is refused because 50 > 33. A zero side passes without dividing by it.
  const bool too_big = width != 0 && height != 0 &&
                       (width > limit / height || width * height > limit / std::max<uint64_t>(bytes_per_pixel, 1));
  if (too_big)
    return make_error("图片尺寸过大，无法分配解码内存: " + std::to_string(width) + "x" + std::to_string(height),
                      std::string(kDecodeBudgetCode));
  return ok_status();
}

}  // namespace zv::image_utils
