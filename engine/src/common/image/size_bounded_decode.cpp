/*
 * Decodes pictures to a bounded size, letting the JPEG decoder do most of the shrinking where it
 * can. decode_scaled_upright is the shared core of the JPEG functions: read the bytes and
 * orientation, pick a scale, decompress, convert to sRGB, then turn upright. Its callers either
 * return that result or resample it to an exact size. open_image_within chooses the route from the
 * path and falls back to a full decode when the JPEG route fails.
 */
#include "common/image/size_bounded_decode.hpp"

#include <algorithm>

#include "common/image/exif_orientation.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/jpeg_color.hpp"
#include "common/image/raw/raw_develop.hpp"
#include "common/image/resample.hpp"
#include "common/image/size_rules.hpp"
#include "common/image/turbojpeg_support.hpp"
#include "common/log/log.hpp"

namespace zv::image_utils {

// Tries the coarsest scale first. For 6000 and 1024, 1/8 gives 750, too small, and 1/4 gives 1500,
// so the answer is 4. A target above the side itself ends at 1, never an enlargement.
uint32_t choose_scale_denominator(uint32_t longest_side, uint32_t target) {
  for (uint32_t d : {8u, 4u, 2u})
    if (scaled_side(longest_side, d) >= target) return d;
  return 1;
}

Result<DecodedImage> decode_jpeg_scaled(const std::string& path, uint32_t logical_width, uint32_t logical_height,
                                        uint32_t max_side) {
  const auto [tw, th] = fit_size_within(logical_width, logical_height, std::max(max_side, 1u));
  return decode_jpeg_scaled_to(path, max_side, tw, th);
}

namespace {

Result<Rgb8Image> decode_scaled_upright(const std::string& path, uint32_t min_side) {
  // Tested before any read, so a RAW path gets this message even when the file does not exist.
  if (is_camera_raw_path(path)) return make_error("RAW 不可用 TurboJPEG");
  auto jpeg = read_jpeg_bytes(path);
  if (!jpeg) return jpeg.error();
  auto orientation = read_orientation(path);
  if (!orientation) return orientation.error();
  TjHandle tj(TjHandle::Kind::Decompress);
  if (!tj) return turbojpeg_error(nullptr);
  // Must precede the header read, which would fail on a lossless stream with TurboJPEG's own text
  // instead of this one.
  if (jpeg_is_lossless(*jpeg)) return make_error("无损 JPEG 不可用 TurboJPEG 缩放解码");
  auto header = read_jpeg_header(tj.get(), *jpeg);
  if (!header) return header.error();
  const uint32_t w = uint32_t(header->width), h = uint32_t(header->height);
  // Stored width and height are enough here: a quarter turn swaps the sides but leaves the longer
  // one the same.
  const uint32_t d = choose_scale_denominator(std::max(w, h), min_side);
  const uint32_t sw = scaled_side(w, d), sh = scaled_side(h, d);
  auto rgb = decompress_rgb(tj.get(), *jpeg, int(sw), int(sh));
  if (!rgb) return rgb.error();
  Rgb8Image image{sw, sh, std::move(*rgb)};
  if (!image.consistent()) return make_error("TurboJPEG RGB 缓冲区与宽高不一致");
  auto srgb = jpeg_color::convert_jpeg_to_srgb(std::move(image), *jpeg);
  if (!srgb) return srgb.error();
  return apply_orientation(std::move(*srgb), *orientation);
}

}  // namespace

Result<DecodedImage> decode_jpeg_scaled_to(const std::string& path, uint32_t max_side, uint32_t width, uint32_t height) {
  auto upright = decode_scaled_upright(path, max_side);
  if (!upright) return upright.error();
  // width and height are upright sizes, so they are compared only after orientation. An exact
  // match skips the resampling and keeps the decoded pixels.
  if (upright->width != width || upright->height != height)
    *upright = resize(*upright, width, height, ResizeFilter::Lanczos3);
  return DecodedImage::from_rgb8(std::move(*upright));
}

Result<DecodedImage> decode_jpeg_at_least(const std::string& path, uint32_t min_side) {
  auto upright = decode_scaled_upright(path, min_side);
  if (!upright) return upright.error();
  return DecodedImage::from_rgb8(std::move(*upright));
}

Result<DecodedImage> open_image_within(const std::string& path, uint32_t max_side) {
  if (max_side == 0) return make_error("最大边长必须大于 0");
  if (is_camera_raw_path(path)) {
    auto rgb = decode_raw_to_rgb8(path, max_side);
    if (!rgb) return rgb.error();
    return DecodedImage::from_rgb8(std::move(*rgb));
  }
  if (has_jpeg_extension(path)) {
    auto dims = image_dimensions(path);
    if (!dims) {
      ZV_LOG_DEBUG(kImageUtilsLogTarget, "读取 JPEG 逻辑尺寸失败，回退全图解码: " + path + " | " + dims.message());
    } else {
      auto scaled = decode_jpeg_scaled(path, dims->first, dims->second, max_side);
      // A failure is only logged, so a lossless JPEG, refused by the scaled decode, still gets its
      // chance in open_image below.
      if (scaled) return scaled;
      ZV_LOG_DEBUG(kImageUtilsLogTarget, "TurboJPEG 降压解码失败，回退全图解码: " + path + " | " + scaled.message());
    }
  }
  auto image = open_image(path);
  if (!image) return image.error();
  const uint32_t longest = std::max(image->width, image->height);
  if (max_side >= longest) return image;
  const float s = float(max_side) / float(longest);
  // The floor of 1 keeps thin pictures alive: at 4000x1 and max_side 1024 the short side scales to
  // 0.256 and would round to 0.
  const uint32_t nw = std::max<uint32_t>(1, round_u32(float(image->width) * s));
  const uint32_t nh = std::max<uint32_t>(1, round_u32(s * float(image->height)));
  return resize(*image, nw, nh, ResizeFilter::Lanczos3);
}

DecodedImage fit_within_4096(DecodedImage image) {
  const uint32_t longest = std::max(image.width, image.height);
  if (longest <= 4096) return image;
  // For 8000x6 the factor is 0.512, which gives 4096x3.
  const float k = 4096.0f / float(longest);
  const uint32_t nw = std::max<uint32_t>(1, round_u32(float(image.width) * k));
  const uint32_t nh = std::max<uint32_t>(1, round_u32(float(image.height) * k));
  return resize(image, nw, nh, ResizeFilter::Lanczos3);
}

}  // namespace zv::image_utils
