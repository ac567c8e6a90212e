#pragma once

// Blemish removal: the flaw_detection model finds blemishes on a 768 × 768
// view of the whole image; only when it finds any, flaw_inpainting fills
// them at full resolution in 512-pixel tiles with 32 pixels of context, the
// fill is blended in by the blemish weight and a share of the input's fine
// texture is put back. There is no strength: callers mix the result with
// the input themselves.

#include <cstdint>
#include <utility>

#include "common/image/decoded_image.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"

namespace zv::flaw_removal {

inline constexpr std::uint32_t kDetectionSide = 768;
inline constexpr std::uint32_t kTile = 512;
inline constexpr std::uint32_t kMargin = 32;
inline constexpr std::uint32_t kWindow = kTile + 2 * kMargin;  // 576

// 0 below probability 0.35, the probability up to 0.5, 1 from 0.5.
float blemish_weight(float probability);

// (tile rows, tile columns) of a width × height image: ⌈h/512⌉ × ⌈w/512⌉.
std::pair<std::uint32_t, std::uint32_t> tile_grid(std::uint32_t width, std::uint32_t height);

// 3 × 3 mean of each channel; windows cut at the borders, the byte sum
// divided by the pixels inside with truncation. Same size.
Rgb8Image box_blur_3x3(const Rgb8Image& image);

// The blemish-free copy of `image`, or an exact copy when nothing reaches
// probability 0.35 (then flaw_inpainting is not run). Both runs go through
// the guarded run under "flaw_detection" and "flaw_inpainting"; their errors,
// and outputs too short for the model's contract, come back tagged with the
// model's id. An image without pixels is returned as it is.
Result<Rgb8Image> remove_flaws(const Rgb8Image& image, SessionSlot& detection, SessionSlot& inpainting);

}  // namespace zv::flaw_removal
