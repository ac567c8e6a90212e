/*
 * Turns a photo file into the three forms a retouch session starts from: decoded pixels, 8-bit
 * sRGB and the working image. decode_retouch_source hands camera RAW paths to decode_raw; it reads
 * other files whole into memory, where their content picks the codec and the memory cap is checked
 * before the pixels are decoded. EXIF turning comes next and fitting last, so the side limit
 * applies to the upright picture. Failures travel back as Result or Status values, and
 * decode_retouch_source adds the path to the codec's bare text.
 */
#include "portrait_retouching/preview/preview_decode.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "common/image/exif_orientation.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/general_codec.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_format.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/png_decode.hpp"
#include "common/image/raw/raw_develop.hpp"
#include "common/image/resample.hpp"
#include "common/image/turbojpeg_support.hpp"
#include "common/log/log.hpp"
#include "portrait_retouching/preview/preview_errors.hpp"

namespace zv::retouch_preview {

namespace {

constexpr const char* kTarget = "zorvik_ai_native::portrait_retouching::orchestration::session_manager";

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

Result<std::vector<uint8_t>> read_whole_file(const std::string& path) {
  errno = 0;
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return read_image_error(path, image_utils::io_error_text(errno));
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + n);
    // fread falls short only at the end of the file or on an error, so a file of 131072 bytes
    // takes a third read that returns 0.
    if (n < sizeof chunk) break;
  }
  // A folder opens on Linux and fails only here.
  if (std::ferror(file.get())) return read_image_error(path, image_utils::io_error_text(errno));
  return bytes;
}

uint32_t truncate_side(float v) {
  // Written as a negation so that NaN gives 0 too.
  if (!(v > 0.0f)) return 0;
  // The limit rounds up to 4294967296 as a float, and casting a value that large to uint32_t is
  // undefined, so it is clamped first.
  if (v >= float(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return uint32_t(v);
}

Status check_cap(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
  const uint64_t need = width * height * bytes_per_pixel;
  // 16000 × 12000 at 3 bytes needs 576000000 and is refused; a need equal to the limit passes.
  if (need > kRetouchDecodeLimitBytes)
    return make_error("解码需要 " + std::to_string(need) + " 字节，超过内存上限 " +
                      std::to_string(kRetouchDecodeLimitBytes) + " 字节");
  return ok_status();
}

// PNG output bytes per pixel as decode_png_native gives them: RGB or RGBA,
// 8 or 16 bits, read from the IHDR chunk.
uint64_t png_bytes_per_pixel(std::span<const uint8_t> png) {
  // Depth and colour type are bytes 24 and 25. Shorter data counts as 8 bytes per pixel, the
  // largest result here (16-bit RGBA, 4 × 2).
  if (png.size() < 26) return 8;
  const uint8_t depth = png[24], colour_type = png[25];
  const uint64_t channels = (colour_type == 4 || colour_type == 6) ? 4 : 3;
  return channels * (depth == 16 ? 2 : 1);
}

// Decoded pixels, stored orientation, within the cap; errors are the
// codec's bare texts.
Result<DecodedImage> decode_capped(std::span<const uint8_t> all) {
  if (const auto soi = image_utils::find_jpeg_soi(all)) {
    // Bytes ahead of the start marker are cut off, so the header and the pixels are read from the
    // same place.
    const auto jpeg = all.subspan(*soi);
    image_utils::TjHandle tj(image_utils::TjHandle::Kind::Decompress);
    if (!tj) return image_utils::turbojpeg_error(nullptr);
    auto header = image_utils::read_jpeg_header(tj.get(), jpeg);
    if (!header) return header.error();
    if (auto cap = check_cap(uint64_t(header->width), uint64_t(header->height), 3); !cap) return cap.error();
    auto rgb = image_utils::decode_jpeg_bytes_srgb(jpeg);
    if (!rgb) return rgb.error();
    return DecodedImage::from_rgb8(std::move(*rgb));
  }
  // Taking 16 bytes from a shorter span is undefined, so a 5-byte file offers just its 5.
  const auto format = image_utils::format_from_magic(all.first(std::min<size_t>(all.size(), 16)));
  if (!format) return make_error("无法识别的图片格式");
  if (*format == image_utils::ImageFormat::Png) {
    auto size = image_utils::png_dimensions(all);
    if (!size) return size.error();
    if (auto cap = check_cap(size->first, size->second, png_bytes_per_pixel(all)); !cap) return cap.error();
    return image_utils::decode_png_native(all);
  }
  if (auto supported = image_utils::general_supports(*format); !supported) return supported.error();
  auto size = image_utils::general_dimensions(all, *format);
  if (!size) return size.error();
  if (auto cap = check_cap(size->first, size->second, 4); !cap) return cap.error();
  return image_utils::general_decode(all, *format);
}

Result<RetouchSource> decode_raw(const std::string& path, uint32_t max_side) {
  auto base = image_utils::raw_to_working_rgb(path, max_side);
  if (!base) return base.error();
  RetouchSource out;
  out.rgb = working_rgb::to_srgb8(*base);
  // out.rgb stays in the result, so it is not moved from; base is moved last because the 8-bit
  // picture is computed from it.
  out.decoded = DecodedImage::from_rgb8(out.rgb);
  out.base = std::move(*base);
  return out;
}

}  // namespace

std::pair<uint32_t, uint32_t> truncated_fit(uint32_t width, uint32_t height, uint32_t max_side) {
  const uint32_t longest = std::max(width, height);
  if (max_side == 0 || longest <= max_side) return {width, height};
  // With max_side 2000, 6000 × 4000 gives 2000 × 1333 (1333.33 truncated); 5000 × 1 gives a height
  // of 0.4, truncated to 0 and raised to 1.
  const float scale = float(max_side) / float(longest);
  return {std::max(1u, truncate_side(float(width) * scale)), std::max(1u, truncate_side(float(height) * scale))};
}

Result<RetouchSource> decode_retouch_source(const std::string& path, uint32_t max_side) {
  if (image_utils::is_camera_raw_path(path)) return decode_raw(path, max_side);
  auto bytes = read_whole_file(path);
  if (!bytes) return bytes.error();
  const std::span<const uint8_t> all(*bytes);
  const ExifOrientation orientation = image_utils::general_orientation(all);
  auto decoded = decode_capped(all);
  if (!decoded) return load_image_error(path, decoded.message());
  // The file's bytes are dropped before turning and resizing need memory of their own. From here
  // on `all` points at nothing valid, which is why the orientation was read earlier.
  bytes->clear();
  bytes->shrink_to_fit();

  DecodedImage image = std::move(*decoded);
  if (orientation != ExifOrientation::Identity) {
    image = apply_orientation(std::move(image), orientation);
    ZV_LOG_INFO(kTarget, "[session] EXIF orientation=" + std::to_string(exif_number(orientation)) + " 已应用");
  }
  const auto [w, h] = truncated_fit(image.width, image.height, max_side);
  if (w != image.width || h != image.height)
    image = image_utils::resize(image, w, h, image_utils::ResizeFilter::Lanczos3);

  RetouchSource out;
  out.rgb = to_rgb8(image);
  // The working image is built from the 8-bit copy, so the extra depth of a 16-bit PNG survives
  // only in `decoded`.
  out.base = working_rgb::from_srgb8(out.rgb);
  out.decoded = std::move(image);
  return out;
}

}  // namespace zv::retouch_preview
