#pragma once

// One enlargement tile through the "super_resolution" network: input
// [1, 3, H, W] in 0..1, first output [1, 3, f·H, f·W] read in 0..1. The
// four-times network always gets 64 × 64 sub-tiles; the two-times network
// the whole tile, padded to even sides.

#include <cstdint>
#include <string_view>

#include "common/image/decoded_image.hpp"
#include "common/inference/model_run_tally.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"

namespace zv::super_resolution {

inline constexpr std::string_view kModelId = "super_resolution";
inline constexpr uint8_t kScaleX2 = 0;
inline constexpr uint8_t kScaleX4 = 1;

inline uint32_t sr_factor_of_scale(uint8_t scale) { return 2u * scale + 2u; }

// One model run on `image`; the result is the top-left (f·crop_w) ×
// (f·crop_h) of the enlarged picture. An output larger than f·H × f·W is
// read at its own size and cropped.
Result<Rgb8Image> infer_sr_tile(SessionSlot& slot, const Rgb8Image& image, uint32_t crop_w, uint32_t crop_h,
                                uint32_t factor);

// A w × h tile enlarged by the loaded network's rule; `factor` is the
// network's.
Result<Rgb8Image> upscale_tiled(SessionSlot& slot, uint8_t scale, const Rgb8Image& tile, uint32_t factor,
                                uint32_t w, uint32_t h);

// The enlargement network's runs in this process and their time.
ModelRunFigures sr_model_runs();

}  // namespace zv::super_resolution
