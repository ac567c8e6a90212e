#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

// BMP through stb_image: 8-bit RGB, or RGBA when the file carries alpha.
Result<DecodedImage> decode_bmp(std::span<const uint8_t> bmp);

Result<std::pair<uint32_t, uint32_t>> bmp_dimensions(std::span<const uint8_t> bmp);

}  // namespace zv::image_utils
