#pragma once

// The byte list in which an RGB picture crosses the bridge: u32 LE width,
// u32 LE height, then width × height RGBA8 pixels, top row first, no row
// padding. Pictures made by the engine carry alpha 255 (cut-outs keep
// theirs through pack_rgba_keep_alpha); alpha read back is
// ignored. The group-photo results and the matting results share it.

#include <cstdint>
#include <span>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

inline constexpr std::size_t kPackedRgbaHeader = 8;

// One allocation; rows filled on the data-parallel pool. Rows the pixel data
// does not hold stay zero.
std::vector<uint8_t> pack_rgba(const Rgb8Image& image);

// The same layout for RGBA8 pixels whose alpha is kept (a cut-out):
// `rgba` holds at least width × height × 4 bytes.
std::vector<uint8_t> pack_rgba_keep_alpha(std::span<const uint8_t> rgba, uint32_t width, uint32_t height);

// The pixel part of pack_rgba without its header.
std::vector<uint8_t> rgb_to_rgba_vec(const Rgb8Image& image);

// Errors: "packed rgba too short" (< 8 bytes), "invalid packed rgba size"
// (a zero side), "packed rgba length mismatch: <actual> vs <expected>".
Result<Rgb8Image> unpack_rgba(std::span<const uint8_t> bytes);

}  // namespace zv::image_utils
