#pragma once

#include <cstdint>
#include <span>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

// libspng decode to 8-bit RGB (alpha dropped). Errors: "spng: <message>",
// "spng RGB 缓冲与 WxH 不一致".
Result<Rgb8Image> decode_png_rgb8(std::span<const uint8_t> png);

// libspng decode keeping depth and alpha: Rgb8/Rgba8 or Rgb16/Rgba16
// (grey and palette images come out as RGB).
Result<DecodedImage> decode_png_native(std::span<const uint8_t> png);

// Width and height from the header only.
Result<std::pair<uint32_t, uint32_t>> png_dimensions(std::span<const uint8_t> png);

}  // namespace zv::image_utils
