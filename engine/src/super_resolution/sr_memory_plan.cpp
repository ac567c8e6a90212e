/*
 * Estimates what an enlargement will occupy, so that tile sizes can be chosen and hopeless runs
 * refused before allocating. A network's own use is found by running it once on a small generated
 * picture and watching the peak of resident memory; the result is cached for the latest session
 * and factor. Formulas add the buffers around the network and those held for the whole run. One
 * mutex guards the cache and the value forced by tests.
 */
#include "super_resolution/sr_memory_plan.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "common/log/log.hpp"
#include "common/system/resident_memory.hpp"
#include "super_resolution/resolution.hpp"
#include "super_resolution/sr_tile_run.hpp"

namespace zv::super_resolution {

namespace {

// Large enough that the network's per-pixel buffers outweigh its fixed
// scratch, small enough to run in about a second on a laptop's cores.
constexpr uint32_t kCalibrationWidth = 256;
constexpr uint32_t kCalibrationHeight = 128;
constexpr uint32_t kX4RunSide = 64;

// The weak pointer lets the cache recognise a session without keeping an unloaded model in memory.
struct MeasuredNetwork {
  std::weak_ptr<SessionSlot> slot;
  uint32_t factor = 0;
  SrNetworkMemory memory;
};

std::mutex& plan_mutex() {
  static std::mutex m;
  return m;
}

MeasuredNetwork& measured() {
  static MeasuredNetwork m;
  return m;
}

std::optional<SrNetworkMemory>& forced() {
  static std::optional<SrNetworkMemory> f;
  return f;
}

// Dividing first detects overflow before it happens; the zero test keeps the division valid.
uint64_t mul_saturating(uint64_t a, uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

uint64_t add_saturating(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

Rgb8Image calibration_picture(uint32_t w, uint32_t h) {
  Rgb8Image img{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (size_t i = 0; i < img.data.size(); ++i) img.data[i] = uint8_t((i * 37) >> 3);
  return img;
}

// A failed run returns zeros, which the caller caches like a measurement, so tile costs then rest
// on the buffer formula alone.
SrNetworkMemory calibrate(const ModelHandle& handle, uint32_t factor) {
  const bool x4 = handle.scale == kScaleX4;
  const uint32_t w = x4 ? kX4RunSide : kCalibrationWidth;
  const uint32_t h = x4 ? kX4RunSide : kCalibrationHeight;
  const Rgb8Image picture = calibration_picture(w, h);
  bool ran = false;
  std::string failure;
  // The picture exists before measuring starts, so its own bytes don't count towards the rise.
  const uint64_t rise = system::peak_resident_rise([&] {
    auto out = infer_sr_tile(*handle.slot, picture, w, h, factor);
    ran = out.ok();
    if (!ran) failure = out.message();
  });
  if (!ran) {
    log::warn(kStripLogTarget, "超分内存测算失败，按分块公式估算: " + failure);
    return {};
  }
  SrNetworkMemory memory;
  if (x4) {
    memory.per_run_bytes = rise;
  } else {
    // Rounds up: a rise of 10,000,000 bytes over 256 × 128 = 32,768 pixels gives 306 bytes each,
    // not 305.
    memory.per_pixel_bytes = (rise + uint64_t(w) * h - 1) / (uint64_t(w) * h);
  }
  log::info(kStripLogTarget, "超分网络内存测算 " + std::to_string(w) + "x" + std::to_string(h) + " 峰值增加 " +
                                 std::to_string(rise / 1048576) + " MB");
  return memory;
}

}  // namespace

SrNetworkMemory network_memory(const ModelHandle& handle, uint32_t factor) {
  // Held through the calibration too, so concurrent callers wait for one measurement instead of
  // inflating each other's peak.
  std::lock_guard<std::mutex> lock(plan_mutex());
  if (forced()) return *forced();
  MeasuredNetwork& m = measured();
  // An expired pointer locks to null, which would equal a handle without a slot; the first test
  // rules that match out.
  const bool same = !m.slot.expired() && m.slot.lock() == handle.slot && m.factor == factor;
  if (same || !handle.slot) return same ? m.memory : SrNetworkMemory{};
  m.memory = calibrate(handle, factor);
  m.slot = handle.slot;
  m.factor = factor;
  return m.memory;
}

uint64_t sr_tile_bytes(uint32_t tw, uint32_t th, uint32_t factor, const SrNetworkMemory& network) {
  // The two-times network gets sides padded to even.
  const uint64_t px = uint64_t(tw + tw % 2) * (th + th % 2);
  const uint64_t ff = uint64_t(factor) * factor;
  // In: the crop (3) and its float planes (12). Out: the float output or
  // the sub-tile accumulator (16), its bytes (3) and their crop (3).
  const uint64_t buffers = add_saturating(mul_saturating(15, px), mul_saturating(22 * ff, px));
  const uint64_t net = add_saturating(network.per_run_bytes, mul_saturating(network.per_pixel_bytes, px));
  const uint64_t both = add_saturating(buffers, net);
  // A quarter is added as margin. A 256×256 tile at factor 2 with 600 bytes a pixel costs (15 + 88
  // + 600) × 65,536 × 1.25 = 57,589,760 bytes.
  return add_saturating(both, both / 4);
}

uint64_t sr_held_bytes(uint32_t width, uint32_t height, uint32_t factor, uint32_t band) {
  const uint64_t ff = uint64_t(factor) * factor;
  const uint64_t picture = uint64_t(width) * height;
  // A photo shorter than the band has only its own rows counted. For 300×700 at factor 2 with 128
  // rows: 15 × 210,000 + 79 × 38,400 = 6,183,600 bytes.
  const uint64_t strip = uint64_t(width) * std::min(band, height);
  // Input 3, output 3·f²; the strip's crop 3, accumulator 16·f², merge 3·f².
  return add_saturating(mul_saturating(3 + 3 * ff, picture), mul_saturating(3 + 19 * ff, strip));
}

// The need is rounded up and the available memory down, so the message never understates the
// shortage.
Error sr_out_of_memory(uint32_t width, uint32_t height, uint32_t factor, uint64_t needed, uint64_t available) {
  return make_error("内存不足：将 " + std::to_string(width) + "×" + std::to_string(height) + " 的图片放大 " +
                        std::to_string(factor) + " 倍需要约 " + std::to_string((needed + 1048575) / 1048576) +
                        " MB 内存，当前可用 " + std::to_string(available / 1048576) + " MB",
                    std::string(kOutOfMemoryCode));
}

namespace testing {
// An empty optional returns to measuring, whereas a forced zero counts as a value and suppresses
// the calibration.
void set_network_memory(std::optional<SrNetworkMemory> memory) {
  std::lock_guard<std::mutex> lock(plan_mutex());
  forced() = memory;
}
}  // namespace testing

}  // namespace zv::super_resolution
