#pragma once

// A whole photo enlarged in full-width strips whose height follows the free
// memory; each strip is enlarged tile by tile, retried with other tile sizes
// when memory runs out, and blended into the output picture.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/model_handle.hpp"
#include "common/result.hpp"
#include "super_resolution/sr_memory_plan.hpp"

namespace zv::super_resolution {

inline constexpr std::string_view kStripLogTarget = "zorvik_ai_native::super_resolution::resolution";
// The code of an out-of-memory error raised inside the pipeline itself.
inline constexpr std::string_view kOutOfMemoryCode = "oom";
inline constexpr uint32_t kStripOverlap = 32;

// fraction (not yet clamped), message.
using SrProgress = std::function<void(double, std::string_view)>;

// What a strip's tile sizes are chosen from. `held` (the run's buffers) and
// the network's measured memory may be left at zero; a tile's measured cost
// uses its real sides in a strip of strip_width × strip_rows (0: t × t).
struct SrTilePlan {
  uint64_t available = 0;  // 0: unknown
  uint64_t held = 0;
  SrNetworkMemory network;
  uint32_t strip_width = 0;
  uint32_t strip_rows = 0;
};

// The tile sizes to try for one strip: those whose cost fits 30 % of the
// available memory, largest first, then the others, largest first. A
// size's cost is the larger of four times the pixel formula and the
// measured tile bytes; with the run's buffers known, the fitting ones also
// keep the run under kRunMemoryCeiling (256 always fits).
std::vector<uint32_t> choose_sr_tile_sizes(uint32_t factor, const SrTilePlan& plan);
std::vector<uint32_t> choose_sr_tile_size_for(uint32_t factor, uint64_t available);
std::vector<uint32_t> choose_sr_tile_size(uint32_t factor);

// Rows of one strip from 12 % of `available` (0: unknown), 128..512.
uint32_t sr_band_rows(uint32_t width, uint32_t factor, uint64_t available);

// Whether a tile's failure means memory ran out. Tagged inference errors
// answer by their cause; other texts by whole words, so "zoom" is no hit.
bool is_out_of_memory_error(const Error& error);

// The strip's rows blended into `output`: the first `blend_rows` rise from
// the old rows to the strip's unless it is the first strip.
void blend_strip_into_output(Rgb8Image& output, const Rgb8Image& strip, uint32_t y, uint32_t rows, uint32_t factor,
                             uint32_t blend_rows, bool first);

// Returns the f·W × f·H picture, or the first error that is not an
// out-of-memory one, or the last out-of-memory one after every tile size.
// A run whose buffers and smallest tile exceed the available memory, or a
// strip whose every tile size does, fails with "内存不足" and the figures
// before it allocates them: the kernel would end the process instead.
Result<Rgb8Image> upscale_in_strips(const ModelHandle& handle, const Rgb8Image& image, uint32_t factor,
                                    const SrProgress& progress);

// The error of an empty list of tile sizes.
Error strip_tiles_exhausted_error();

namespace testing {
// Tiles whose working bytes (12·w·h + 12·f²·w·h) exceed `limit` fail as out
// of memory, as on a machine that has little; none lifts it.
void set_tile_byte_limit(std::optional<uint64_t> limit);
}  // namespace testing

}  // namespace zv::super_resolution
