#pragma once

// Opening a photo for retouching: read, decode by content (not by name)
// under a memory cap, colour-manage JPEG pixels to sRGB, turn upright from
// EXIF, fit within a side limit with Lanczos3, and give the working image.

#include <cstdint>
#include <string>
#include <utility>

#include "common/image/decoded_image.hpp"
#include "common/image/working_rgb.hpp"
#include "common/result.hpp"

namespace zv::retouch_preview {

// Largest decoded pixel buffer a retouch decode accepts (512 MiB).
inline constexpr uint64_t kRetouchDecodeLimitBytes = 536870912;

struct RetouchSource {
  DecodedImage decoded;  // upright, fitted, in its own layout
  Rgb8Image rgb;         // the same picture as 8-bit sRGB
  WorkingRgb base;       // the same picture in the working space
};

// Fits width × height within max_side (0: no limit): the longer side
// becomes max_side, the other side width × scale with scale computed in
// f32 and truncated, but never below 1.
std::pair<uint32_t, uint32_t> truncated_fit(uint32_t width, uint32_t height, uint32_t max_side);

// Camera RAW files (by extension) are developed within max_side, their
// errors unchanged. Other files: "无法读取图像 <path>: <os text>" when the
// file cannot be read; "无法加载图像 <path>: <codec text>" when its content
// is not a known picture, needs more than the cap, or fails to decode.
// Logs "[session] EXIF orientation=<n> 已应用" when it turns the picture.
Result<RetouchSource> decode_retouch_source(const std::string& path, uint32_t max_side);

}  // namespace zv::retouch_preview
