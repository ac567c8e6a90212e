#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

// First directory of a TIFF in memory, as 8-bit RGB (or RGBA when it has an
// extra alpha sample), in stored order (its orientation tag not applied).
Result<DecodedImage> decode_tiff(std::span<const uint8_t> tiff);
Result<std::pair<uint32_t, uint32_t>> tiff_dimensions(std::span<const uint8_t> tiff);

}  // namespace zv::image_utils
