#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

// Still WebP to 8-bit RGB, or RGBA when it has alpha.
Result<DecodedImage> decode_webp(std::span<const uint8_t> webp);
Result<std::pair<uint32_t, uint32_t>> webp_dimensions(std::span<const uint8_t> webp);

}  // namespace zv::image_utils
