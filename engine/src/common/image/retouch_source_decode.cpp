/*
 * Turns a photo's path into 8-bit sRGB pixels and, when asked, the linear working image. Camera
 * RAW files go to the RAW development; other files are read whole, checked against the decode cap,
 * decoded, turned upright and only then reduced. The preview entry first tries a cheaper scaled
 * JPEG decode and falls back to that full route. Inner decoders return bare codec errors, and the
 * path is added at the outer level.
 */
#include "common/image/retouch_source_decode.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "common/image/decode_budget.hpp"
#include "common/image/exif_orientation.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/general_codec.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_format.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/png_decode.hpp"
#include "common/image/raw/raw_develop.hpp"
#include "common/image/resample.hpp"
#include "common/image/size_bounded_decode.hpp"
#include "common/image/turbojpeg_support.hpp"
#include "common/log/log.hpp"
#include "common/image/file_closer.hpp"

namespace zv::image_utils {

namespace {

constexpr const char* kTarget = "zorvik_ai_native::portrait_retouching::orchestration::session_manager";

// Reads in 64 KiB pieces until one comes back short, so the size need not be known beforehand. A
// file of exactly 65536 bytes takes a second read that returns 0. A short read can mean the end or
// an error, so ferror is asked after the loop.
Result<std::vector<uint8_t>> read_whole_file(const std::string& path) {
  errno = 0;
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return read_image_error(path, io_error_text(errno));
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  // A folder opens on Linux and fails only here.
  if (std::ferror(file.get())) return read_image_error(path, io_error_text(errno));
  return bytes;
}

// The negated test also sends NaN to 0. The largest uint32_t rounds up to 2^32 as a float, so the
// second test catches values whose conversion would be undefined.
uint32_t truncate_side(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= float(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return uint32_t(v);
}

// A need equal to the cap still passes. At 8 bytes per pixel, 8000 × 8000 needs 512000000 bytes
// and passes, while 9000 × 9000 needs 648000000 and is refused.
Status check_cap(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
  const uint64_t need = width * height * bytes_per_pixel;
  if (need > kRetouchDecodeLimitBytes)
    return make_error("解码需要 " + std::to_string(need) + " 字节，超过上限 " +
                          std::to_string(kRetouchDecodeLimitBytes) + " 字节",
                      std::string(kDecodeBudgetCode));
  return ok_status();
}

// PNG output bytes per pixel as decode_png_native gives them: RGB or RGBA,
// 8 or 16 bits, read from the IHDR chunk.
uint64_t png_bytes_per_pixel(std::span<const uint8_t> png) {
  // The signature, chunk length, type, width and height fill bytes 0 to 23, so depth and colour
  // type are bytes 24 and 25. A shorter input counts as 8, the largest result (four 16-bit
  // channels), so the need is not understated.
  if (png.size() < 26) return 8;
  const uint8_t depth = png[24], colour_type = png[25];
  const uint64_t channels = (colour_type == 4 || colour_type == 6) ? 4 : 3;
  return channels * (depth == 16 ? 2 : 1);
}

// Decoded pixels, stored orientation, within the cap; errors are the
// codec's bare texts.
Result<DecodedImage> decode_capped(std::span<const uint8_t> all) {
  // JPEG is looked for first, and whatever precedes its start marker is cut off before the header
  // is read.
  if (const auto soi = find_jpeg_soi(all)) {
    const auto jpeg = all.subspan(*soi);
    TjHandle tj(TjHandle::Kind::Decompress);
    if (!tj) return turbojpeg_error(nullptr);
    auto header = read_jpeg_header(tj.get(), jpeg);
    if (!header) return header.error();
    // The cap is checked on the header's size, before memory is taken for the pixels.
    if (auto cap = check_cap(uint64_t(header->width), uint64_t(header->height), 3); !cap) return cap.error();
    auto rgb = decode_jpeg_bytes_srgb(jpeg);
    if (!rgb) return rgb.error();
    return DecodedImage::from_rgb8(std::move(*rgb));
  }
  // A span's first() must not ask for more than it holds, hence the minimum for files under 16
  // bytes.
  const auto format = format_from_magic(all.first(std::min<size_t>(all.size(), 16)));
  if (!format) return make_error("无法识别的图片格式", std::string(kUnknownFormatCode));
  if (*format == ImageFormat::Png) {
    auto size = png_dimensions(all);
    if (!size) return size.error();
    if (auto cap = check_cap(size->first, size->second, png_bytes_per_pixel(all)); !cap) return cap.error();
    return decode_png_native(all);
  }
  auto size = general_dimensions(all, *format);
  if (!size) return size.error();
  // Counts four bytes per pixel whatever the format holds.
  if (auto cap = check_cap(size->first, size->second, 4); !cap) return cap.error();
  return general_decode(all, *format);
}

Result<RetouchSource> decode_raw(const std::string& path, uint32_t max_side, bool with_working, bool with_copy,
                                 const std::atomic<bool>* stop = nullptr) {
  if (!with_working) {
    // No float image beside the photo: the development's 16-bit samples at
    // full size; reduced, only the 8 bits, encoded row by row.
    RetouchSource out;
    out.raw = true;
    const auto size = raw_header_size(path);
    // Equal sizes mean the limit changes nothing, so the samples can be kept. If the header gives
    // no size, the 8-bit route below runs and raw_samples stays empty.
    if (size && scale_to_long_side(size->first, size->second, max_side) == *size) {
      auto developed = develop_raw_samples(path);
      if (!developed) return developed.error();
      out.rgb8 = std::move(developed->rgb8);
      out.raw_samples = std::move(developed->raw);
    } else {
      auto rgb = decode_raw_to_rgb8(path, max_side);
      if (!rgb) return rgb.error();
      out.rgb8 = std::move(*rgb);
    }
    out.decoded_width = out.rgb8.width;
    out.decoded_height = out.rgb8.height;
    return out;
  }
  RetouchSource out;
  out.raw = true;
  // Reduced (a preview), both pictures come row by row from LibRaw's own;
  // at the sensor's size that would hold LibRaw's picture beside both, so
  // the working image is made first and LibRaw's freed.
  const auto size = max_side ? raw_header_size(path) : Result<std::pair<uint32_t, uint32_t>>(make_error(""));
  // With max_side 0 the size is a placeholder error, so this branch is skipped, as it is when the
  // header cannot be read. A 6000 × 4000 RAW limited to 2000 becomes 2000 × 1333 and enters it.
  if (size && scale_to_long_side(size->first, size->second, max_side) != *size) {
    std::pair<WorkingRgb, Rgb8Image> twin;
    // With the copy for the cache, the session's reply is made in the pass too.
    auto developed = develop_raw_working_and_rgb8(path, max_side, with_copy ? &twin : nullptr,
                                                  with_copy ? &out.rgba : nullptr, stop);
    if (!developed) return developed.error();
    out.decoded_width = developed->first.width;
    out.decoded_height = developed->first.height;
    out.working = std::move(developed->first);
    out.rgb8 = std::move(developed->second);
    // The copy gets its own pictures, so cache and session share no pixels. The RGBA reply stays
    // with the outer result only.
    if (with_copy) {
      out.copy = std::make_shared<RetouchSource>();
      out.copy->working = std::move(twin.first);
      out.copy->rgb8 = std::move(twin.second);
      out.copy->decoded_width = out.decoded_width;
      out.copy->decoded_height = out.decoded_height;
      out.copy->raw = true;
    }
    return out;
  }
  auto working = raw_to_working_rgb(path, max_side);
  if (!working) return working.error();
  out.decoded_width = working->width;
  out.decoded_height = working->height;
  // Must come before the move below, which empties the working image. `stop` is not consulted on
  // this route.
  out.rgb8 = working_rgb::to_srgb8(*working);
  out.working = std::move(*working);
  return out;
}

}  // namespace

Error read_image_error(const std::string& path, const std::string& io_error) {
  return make_error("无法读取图像 " + path + ": " + io_error);
}

Error load_image_error(const std::string& path, const std::string& codec_error) {
  return make_error("无法加载图像 " + path + ": " + codec_error);
}

// The full and the scaled JPEG decode both take their final size from here, so they agree to the
// pixel. The early return also covers an empty picture, so the division never sees a longest side
// of 0.
std::pair<uint32_t, uint32_t> scale_to_long_side(uint32_t width, uint32_t height, uint32_t max_side) {
  const uint32_t longest = std::max(width, height);
  if (max_side == 0 || longest <= max_side) return {width, height};
  const float scale = float(max_side) / float(longest);
  // A 100000 x 3 photo limited to 1000 would otherwise get a height of 0.
  return {std::max(1u, truncate_side(float(width) * scale)), std::max(1u, truncate_side(float(height) * scale))};
}

Result<RetouchSource> decode_retouch_source(const std::string& path, uint32_t max_side, bool working) {
  if (is_camera_raw_path(path)) return decode_raw(path, max_side, working, false);
  auto bytes = read_whole_file(path);
  if (!bytes) return bytes.error();
  const std::span<const uint8_t> all(*bytes);
  // Read from the file's bytes now, because they are freed before the picture is turned.
  const ExifOrientation orientation = general_orientation(all);
  auto decoded = decode_capped(all);
  if (!decoded) return load_image_error(path, decoder_failure_text(path, decoded.error()));
  // Releases the compressed file before turning and resizing need memory of their own. `all`
  // points into this buffer and must not be used after this.
  bytes->clear();
  bytes->shrink_to_fit();

  DecodedImage image = std::move(*decoded);
  RetouchSource out;
  if (orientation != ExifOrientation::Identity) {
    image = apply_orientation(std::move(image), orientation);
    ZV_LOG_INFO(kTarget, "[session] EXIF orientation=" + std::to_string(exif_number(orientation)) + " 已应用");
  }
  out.decoded_width = image.width;
  out.decoded_height = image.height;
  // Uses the upright size: a 600 × 400 photo turned to 400 × 600 and limited to 200 becomes 133 ×
  // 200.
  const auto [w, h] = scale_to_long_side(image.width, image.height, max_side);
  if (w != image.width || h != image.height) {
    image = resize(image, w, h, ResizeFilter::Lanczos3);
    out.reduced = true;
  }
  out.rgb8 = to_rgb8(std::move(image));
  // Made from the reduced 8-bit picture, so both images hold the same pixels.
  if (working) out.working = working_rgb::from_srgb8(out.rgb8);
  return out;
}

Result<RetouchSource> decode_retouch_preview_source(const std::string& path, uint32_t max_side,
                                                    const std::atomic<bool>* stop) {
  if (is_camera_raw_path(path)) return decode_raw(path, max_side, true, true, stop);
  if (max_side == 0 || !has_jpeg_extension(path)) return decode_retouch_source(path, max_side);
  auto dims = image_dimensions(path);
  // Below a denominator of 4 the full decode is used: a 3000-pixel side shown at 1500 needs only
  // half. Unreadable dimensions go the same way, so that the full route reports the error.
  if (!dims || choose_scale_denominator(std::max(dims->first, dims->second), max_side) < 4) {
    return decode_retouch_source(path, max_side);
  }
  // Computed from the photo's own size, not the scaled decode's, so the result matches the full
  // route's dimensions.
  const auto [w, h] = scale_to_long_side(dims->first, dims->second, max_side);
  auto scaled = decode_jpeg_scaled_to(path, max_side, w, h);
  // A failure here is only logged; the caller sees the full decode's outcome.
  if (!scaled) {
    ZV_LOG_DEBUG(kTarget, "[session] 缩放解码失败，改为全图解码: " + path + " | " + scaled.message());
    return decode_retouch_source(path, max_side);
  }
  RetouchSource out;
  // Reports the photo's size, not that of the smaller picture TurboJPEG produced.
  out.decoded_width = dims->first;
  out.decoded_height = dims->second;
  out.reduced = true;
  out.rgb8 = to_rgb8(std::move(*scaled));
  out.working = working_rgb::from_srgb8(out.rgb8);
  return out;
}

}  // namespace zv::image_utils
