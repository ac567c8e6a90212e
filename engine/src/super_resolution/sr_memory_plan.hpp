#pragma once

// What one enlargement needs in memory. The network's own working memory
// is measured once per loaded session (one calibration tile run while the
// resident size is sampled), since it dwarfs the pixel buffers: the
// two-times network takes kilobytes per input pixel. Tiles are sized so the
// run's buffers and one tile stay under what the machine has.

#include <cstdint>
#include <optional>

#include "common/inference/model_handle.hpp"
#include "common/result.hpp"

namespace zv::super_resolution {

// The network's working memory: the four-times network always runs 64 × 64
// sub-tiles, so one figure per run; the two-times network grows with the
// tile, so a figure per input pixel.
struct SrNetworkMemory {
  uint64_t per_run_bytes = 0;
  uint64_t per_pixel_bytes = 0;
};

// Measured on the first call for the handle's session and kept while that
// session lives. A failed calibration run leaves the figure at zero (the
// tile formula alone then sizes the tiles) and is logged.
SrNetworkMemory network_memory(const ModelHandle& handle, uint32_t factor);

// Bytes one tile of tw × th input pixels takes: the network's run and the
// pipeline's buffers for it (input planes, output read back, the
// four-times sub-tile accumulator), with a quarter more for the runtime's
// own rounding.
uint64_t sr_tile_bytes(uint32_t tw, uint32_t th, uint32_t factor, const SrNetworkMemory& network);

// Bytes the run holds whatever its tiles: the input and output pictures,
// one strip of `band` rows, its accumulator and its merged result.
uint64_t sr_held_bytes(uint32_t width, uint32_t height, uint32_t factor, uint32_t band);

// The whole run (buffers and its tiles) stays under this unless the
// buffers alone are larger: tiles larger than what is left save only the
// recomputed overlap of their edges.
inline constexpr uint64_t kRunMemoryCeiling = 2'750'000'000;

// "内存不足：…需要约 N MB，当前可用 M MB" for a run or tile of `needed` bytes.
Error sr_out_of_memory(uint32_t width, uint32_t height, uint32_t factor, uint64_t needed, uint64_t available);

namespace testing {
// Replaces the measured figure of every session (none: measure again).
void set_network_memory(std::optional<SrNetworkMemory> memory);
}  // namespace testing

}  // namespace zv::super_resolution
