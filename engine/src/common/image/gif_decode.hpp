#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

// The first frame of a GIF on its logical screen, through giflib: 8-bit RGB,
// or RGBA when that frame has a transparent colour. Screen pixels the frame
// does not cover take the background colour (transparent when the frame has
// a transparent colour). Later frames are never read.
Result<DecodedImage> decode_gif(std::span<const uint8_t> gif);

// The logical screen's width and height.
Result<std::pair<uint32_t, uint32_t>> gif_dimensions(std::span<const uint8_t> gif);

}  // namespace zv::image_utils
