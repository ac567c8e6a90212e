#include "common/image/retouch_source_decode.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/image/image_decode.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/raw/raw_develop.hpp"
#include "common/image/resample.hpp"

namespace zv::image_utils {

namespace {

uint32_t truncate_at_least_one(float v) {
  if (!(v >= 1.0f)) return 1;
  if (v >= float(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return uint32_t(v);
}

}  // namespace

std::pair<uint32_t, uint32_t> scale_to_long_side(uint32_t width, uint32_t height, uint32_t max_side) {
  const uint32_t longest = std::max(width, height);
  if (max_side == 0 || longest <= max_side) return {width, height};
  const float f = float(max_side) / float(longest);
  // A 100000 × 3 photo limited to 1000 would truncate its height to 0.
  return {truncate_at_least_one(float(width) * f), truncate_at_least_one(float(height) * f)};
}

Result<RetouchSource> decode_retouch_source(const std::string& path, uint32_t max_side) {
  RetouchSource out;
  if (is_camera_raw_path(path)) {
    auto working = raw_to_working_rgb(path, max_side);
    if (!working) return working.error();
    out.raw = true;
    out.decoded_width = working->width;
    out.decoded_height = working->height;
    out.rgb8 = working_rgb::to_srgb8(*working);
    out.working = std::move(*working);
    return out;
  }
  auto size = image_dimensions(path);
  if (!size) return size.error();
  const uint64_t need = uint64_t(size->first) * size->second * 3;
  if (need > kRetouchDecodeLimitBytes)
    return make_error("无法加载图像 " + path + ": 解码需要 " + std::to_string(need) + " 字节，超过上限 " +
                      std::to_string(kRetouchDecodeLimitBytes) + " 字节");
  auto decoded = open_image(path);
  if (!decoded) return decoded.error();
  DecodedImage image = std::move(*decoded);
  out.decoded_width = image.width;
  out.decoded_height = image.height;
  const auto [w, h] = scale_to_long_side(image.width, image.height, max_side);
  if (w != image.width || h != image.height) {
    image = resize(image, w, h, ResizeFilter::Lanczos3);
    out.reduced = true;
  }
  out.rgb8 = to_rgb8(image);
  image = DecodedImage{};
  out.working = working_rgb::from_srgb8(out.rgb8);
  return out;
}

}  // namespace zv::image_utils
