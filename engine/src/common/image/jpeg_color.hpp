#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::jpeg_color {

inline constexpr const char* kLogTarget = "zorvik_ai_native::common::jpeg_color";

// The embedded ICC profile joined from its APP2 chunks (scan stops at the
// first scan); none when missing, incomplete or inconsistent.
std::optional<std::vector<uint8_t>> gather_icc_profile(std::span<const uint8_t> jpeg);

// First SHORT of Exif.Photo.ColorSpace of the primary image; none otherwise.
// Never fails.
std::optional<uint16_t> read_exif_color_space(std::span<const uint8_t> jpeg);

// Converts decoded JPEG pixels to sRGB in place: from the embedded profile
// when there is one (skipped when it is sRGB's or not an RGB one; an
// unreadable one leaves the pixels and is logged), else Adobe RGB (1998)
// for ColorSpace 65535, else unchanged. Errors: "构建 Adobe RGB profile: …",
// "ICC 转换后 RGB 缓冲区无效" (a buffer that does not match its size).
Result<Rgb8Image> convert_jpeg_to_srgb(Rgb8Image image, std::span<const uint8_t> jpeg);

}  // namespace zv::jpeg_color
