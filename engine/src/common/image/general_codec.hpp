#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "common/image/decoded_image.hpp"
#include "common/image/exif_orientation.hpp"
#include "common/image/image_format.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

// The fallback decoder behind TurboJPEG and libspng: PNG (native depth and
// alpha), JPEG (8-bit RGB), TIFF (8-bit RGB or RGBA through libtiff), WebP
// (8-bit RGB or RGBA through libwebp), GIF (first frame, through giflib) and
// BMP (8-bit RGB through stb_image). Errors are the codec's bare texts;
// callers add their prefix.

// Stored pixels, not yet turned upright.
Result<DecodedImage> general_decode(std::span<const uint8_t> bytes, ImageFormat format);

// Stored width and height from the header.
Result<std::pair<uint32_t, uint32_t>> general_dimensions(std::span<const uint8_t> bytes, ImageFormat format);

// EXIF orientation carried by the container; Identity when none or unreadable.
ExifOrientation general_orientation(std::span<const uint8_t> bytes);

}  // namespace zv::image_utils
