#pragma once

// The blemish tiles of a photo whose fill the body step could show. The
// body blend weighs each filled pixel by sure_skin of the body mask, and
// that mask is the skin mask lowered by the face protect, cut below 0.2
// and blurred with 15 taps: a weighted mean, so nowhere above the skin
// mask's highest value within 7 pixels. A tile is worth its fill only when
// the skin mask passes kUnsureSkin within 8 pixels of it (judged on the
// model cells the photo-size mask is resampled from); a fill anywhere else
// would be weighed 0 and thrown away. Tiles inside a face's box are left
// to the face's own step, which the body's blemishes never touch.

#include <cstdint>
#include <vector>

#include "common/result.hpp"
#include "portrait_retouching/masks/mask_reduce.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::flaw_removal {

// How far the body mask's blur carries a value, and a pixel to spare.
inline constexpr std::uint32_t kBodyBlurReach = 8;

// One flag per tile of tile_grid(width, height), row-major: the tile may
// be filled. `skin` is the skin model's raw mask, read at its own size.
// Errors: a mask of a shape the skin steps do not read.
Result<std::vector<bool>> tiles_with_sure_skin(const mask_utils::ModelArray& skin, std::uint32_t width,
                                               std::uint32_t height,
                                               const std::vector<bridge::FaceDetection>& faces);

}  // namespace zv::flaw_removal
