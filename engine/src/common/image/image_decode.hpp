#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "common/image/decoded_image.hpp"
#include "common/image/exif_orientation.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

inline constexpr const char* kImageUtilsLogTarget = "zorvik_ai_native::common::image_utils";

// The orientation probe: format from the first 16 bytes (else the
// extension), then the EXIF orientation (Identity when unreadable). Errors:
// "无法打开图片 <path>: …", "无法识别图片格式 <path>: …", "无法创建解码器 <path>: …".
Result<ExifOrientation> read_orientation(const std::string& path);

// Whole TurboJPEG decode of bytes starting at FF D8, converted to sRGB, not
// oriented. Errors: TurboJPEG's text, "turbojpeg 整图 RGB 缓冲区与宽高不一致",
// the colour-management texts.
Result<Rgb8Image> decode_jpeg_bytes_srgb(std::span<const uint8_t> jpeg);

// Decodes an image file upright; JPEG colours converted to sRGB. TurboJPEG
// and libspng give 8-bit RGB; the general codec keeps its native layout.
// Camera RAW files are not handled here (see decode_raw_to_rgb8). A file no
// decoder reads fails with undecodable_image_error's text.
Result<DecodedImage> open_image(const std::string& path);

// What users read when no decoder can read `path`: "图片已损坏或格式不受支持：
// <file name>". The decoder's own words (English, library names, marker
// codes) go to the log only. A refusal in the engine's own words (a size
// the machine cannot hold, an unknown format; told by their codes) keeps
// its text.
std::string decoder_failure_text(const std::string& path, const Error& cause);
// "无法解码图片 <path>: " and the text above, keeping the cause's code.
Error undecodable_image_error(const std::string& path, const Error& cause);

// Upright width and height from the header (LibRaw's output size for RAW).
Result<std::pair<uint32_t, uint32_t>> image_dimensions(const std::string& path);

}  // namespace zv::image_utils
