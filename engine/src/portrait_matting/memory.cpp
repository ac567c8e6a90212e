/*
 * Decides whether a photo may be matted by comparing an estimated peak with a budget taken from
 * the machine's memory. The budget rule is a pure function of the memory facts, and the facts come
 * from the system or from a reader that tests install. That reader sits behind a mutex, while the
 * rule itself touches no shared state. Estimates saturate, so an enormous size compares as too
 * large and does not wrap to a small number.
 */
#include "portrait_matting/memory.hpp"

#include <algorithm>
#include <limits>
#include <mutex>

#include "common/log/log.hpp"
#include "common/system/memory_status.hpp"
#include "common/system/system_flags.hpp"
#include "common/system/system_info.hpp"

namespace zv::portrait_matting {

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kGiB = uint64_t(1) << 30;
constexpr uint64_t kMaxBytes = std::numeric_limits<uint64_t>::max();

constexpr uint64_t kUnknownBudget = 512 * kMiB;
constexpr double kReserveShare = 0.08;
constexpr uint64_t kReserveMin = 800 * kMiB;
constexpr uint64_t kReserveMax = 2 * kGiB;
constexpr uint64_t kCpuExtraReserve = 400 * kMiB;
constexpr double kAvailableShare = 0.55;
constexpr uint64_t kHeadroom = 256 * kMiB;
constexpr uint64_t kTightFloor = 128 * kMiB;
constexpr uint64_t kFloor = 256 * kMiB;

// Truncates toward zero; negative gives 0, beyond 2^64 - 1 saturates.
uint64_t to_bytes(double v) {
  // Written as a negation so that NaN also gives 0.
  if (!(v > 0)) return 0;
  // Converting a double outside the integer's range is undefined, so it is caught first. The
  // literal rounds to 2^64 as a double, hence the >=.
  if (v >= 18446744073709551615.0) return kMaxBytes;
  return uint64_t(v);
}

std::mutex& reader_mutex() {
  static std::mutex m;
  return m;
}

std::function<MattingMemoryFacts()>& reader() {
  static std::function<MattingMemoryFacts()> r;
  return r;
}

MattingMemoryFacts read_facts() {
  {
    std::lock_guard<std::mutex> lock(reader_mutex());
    // The reader runs while the lock is held, so it must not call testing_set_memory_facts, which
    // takes the same non-recursive mutex.
    if (reader()) return reader()();
  }
  return {system::available_physical_memory(), system::total_physical_memory(), system::onnx_gpu_enabled()};
}

uint64_t mib(uint64_t bytes) { return bytes >> 20; }

}  // namespace

// With 16 GiB in total, 8 GiB available and the GPU on, the reserve is 8 percent, about 1311 MiB,
// leaving 6881 MiB usable. The cap is 8.8 GiB, so 55 percent of the available memory, about 4505
// MiB, is the smallest and becomes the budget.
uint64_t matting_memory_budget_for(const MattingMemoryFacts& f) {
  const uint64_t a = f.available_bytes, t = f.total_bytes;
  const uint64_t m = std::max(a, t);
  if (m == 0) return kUnknownBudget;
  uint64_t reserve = std::clamp(to_bytes(kReserveShare * double(m)), kReserveMin, kReserveMax);
  // Added after the clamp, so without the GPU the reserve can reach 2448 MiB.
  if (!f.gpu_enabled) reserve += kCpuExtraReserve;
  const uint64_t usable = a > reserve ? a - reserve : 0;
  const double gib = double(m) / double(kGiB);
  // The share is chosen by the larger figure but applied to the total.
  const double share = gib <= 8 ? 0.45 : gib <= 16 ? 0.55 : 0.65;
  const uint64_t cap = to_bytes(double(t) * share);
  if (a == 0) return std::max(cap, kFloor);
  // With 4 GiB in total, 1300 MiB available and no GPU, the reserve is 1200 MiB; the 100 MiB left
  // over are raised to the 128 MiB floor.
  if (a < reserve + kHeadroom) return std::max(usable, kTightFloor);
  // A cap of 0 means the total is unknown, not that nothing is allowed.
  const uint64_t limit = cap == 0 ? usable : std::min(cap, usable);
  return std::max(std::min(to_bytes(kAvailableShare * double(a)), limit), kFloor);
}

uint64_t matting_memory_budget() { return matting_memory_budget_for(read_facts()); }

uint64_t matting_available_memory() { return read_facts().available_bytes; }

uint64_t matting_peak_bytes(uint32_t width, uint32_t height) {
  const uint64_t px = uint64_t(width) * height;
  // Divides the limit so that the test itself cannot overflow; the pixel count always fits, being
  // a product of two 32-bit numbers.
  return px > kMaxBytes / kPeakBytesPerPixel ? kMaxBytes : px * kPeakBytesPerPixel;
}

Status check_matting_memory(uint32_t width, uint32_t height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width == 0 || height == 0) return make_error("无效图片尺寸: " + size);
  const uint64_t peak = matting_peak_bytes(width, height);
  const uint64_t budget = matting_memory_budget();
  const uint64_t available = matting_available_memory();
  if (peak <= budget) return ok_status();
  ZV_LOG_WARN(kMemoryLogTarget, "人像抠图跳过: " + size + " 预估峰值 " + std::to_string(mib(peak)) + "MB > 安全预算 " +
                                    std::to_string(mib(budget)) + "MB (可用 " + std::to_string(mib(available)) + "MB)");
  return insufficient_memory_error(size, peak, budget, available);
}

Error insufficient_memory_error(const std::string& sizes, uint64_t peak, uint64_t budget, uint64_t available) {
  std::string text = kInsufficientMemoryCode;
  text.append(": size=").append(sizes);
  text.append(" peak_bytes=").append(std::to_string(peak));
  text.append(" budget_bytes=").append(std::to_string(budget));
  text.append(" available_bytes=").append(std::to_string(available));
  return make_error(std::move(text), kInsufficientMemoryCode);
}

void testing_set_memory_facts(std::function<MattingMemoryFacts()> r) {
  std::lock_guard<std::mutex> lock(reader_mutex());
  // Storing an empty function brings the system readings back, because read_facts tests the reader
  // before calling it.
  reader() = std::move(r);
}

}  // namespace zv::portrait_matting
