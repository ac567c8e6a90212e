/*
 * Turns decoded pictures into float grey planes. Resampling happens first, on the 8-bit colour
 * pixels, and the grey weights are applied to the result, so values keep their fractions. Cropping
 * works on a finished plane and copies out of it. An empty picture or a zero size gives an empty
 * plane.
 */
#include "smart_pick/gray_plane.hpp"

#include <algorithm>
#include <cmath>

#include "common/image/resample.hpp"

namespace zv::smart_pick::analysis {

namespace {

constexpr uint32_t kMaxPlaneSide = 8192;

uint32_t scaled_side(uint32_t side, double scale) {
  const double v = std::round(double(side) * scale);
  // Written as a negation so that NaN also ends up as 1.
  if (!(v >= 1)) return 1;
  return v > kMaxPlaneSide ? kMaxPlaneSide : uint32_t(v);
}

// The step is the bytes per pixel, 4 or 3, and only the first three bytes are read, so alpha is
// ignored. The buffer must hold width × height pixels.
GrayPlane grey_of_pixels(const uint8_t* p, size_t step, uint32_t width, uint32_t height) {
  GrayPlane plane;
  plane.width = width;
  plane.height = height;
  const size_t n = size_t(width) * height;
  plane.values.resize(n);
  for (size_t i = 0; i < n; ++i, p += step)
    plane.values[i] = float(p[0]) * 0.299f + float(p[1]) * 0.587f + float(p[2]) * 0.114f;
  return plane;
}

}  // namespace

GrayPlane gray_resized(const DecodedImage& image, uint32_t width, uint32_t height) {
  if (image.width == 0 || image.height == 0 || width == 0 || height == 0) return {};
  // Both branches end in RGBA, which lets the fixed step of 4 below hold for any source layout.
  const DecodedImage rgba =
      (image.width == width && image.height == height)
          ? to_rgba8(image)
          : to_rgba8(image_utils::resize(image, width, height, image_utils::ResizeFilter::Triangle));
  return grey_of_pixels(rgba.bytes.data(), 4, rgba.width, rgba.height);
}

GrayPlane gray_resized(const Rgb8Image& image, uint32_t width, uint32_t height) {
  if (image.width == 0 || image.height == 0 || width == 0 || height == 0) return {};
  if (image.width == width && image.height == height) return grey_of_pixels(image.data.data(), 3, width, height);
  const Rgb8Image resized = image_utils::resize(image, width, height, image_utils::ResizeFilter::Triangle);
  return grey_of_pixels(resized.data.data(), 3, resized.width, resized.height);
}

GrayPlane gray_at_target_size(const DecodedImage& image, uint32_t target) {
  if (image.width == 0 || image.height == 0) return {};
  const double m = std::max<double>(std::max(image.width, image.height), 1);
  // For 10 × 8 at target 400 the wanted scale is 40 but the cap is sqrt(400) = 20, giving 200 ×
  // 160. The floor of 2 matters only for targets below 4.
  const double s = std::min(double(target) / m, std::max(std::sqrt(double(target)), 2.0));
  return gray_resized(image, scaled_side(image.width, s), scaled_side(image.height, s));
}

std::optional<GrayPlane> center_crop_gray(const GrayPlane& plane) {
  if (plane.width < 5 || plane.height < 5 || plane.values.size() < size_t(plane.width) * plane.height)
    return std::nullopt;
  const auto part = [](uint32_t side) {
    // Halves round away from zero: a side of 10 gives 5.5 and so 6, and the smallest accepted
    // side, 5, gives 2.75 and so 3.
    return std::min(std::max(uint32_t(std::round(0.55 * side)), 3u), side);
  };
  GrayPlane out;
  out.width = part(plane.width);
  out.height = part(plane.height);
  // An odd remainder leaves the extra column or row on the right or bottom: 20 less 11 puts 4
  // columns before the crop and 5 after it.
  const uint32_t x0 = (plane.width - out.width) / 2, y0 = (plane.height - out.height) / 2;
  out.values.reserve(size_t(out.width) * out.height);
  for (uint32_t y = 0; y < out.height; ++y) {
    const float* row = plane.values.data() + size_t(y0 + y) * plane.width + x0;
    out.values.insert(out.values.end(), row, row + out.width);
  }
  return out;
}

}  // namespace zv::smart_pick::analysis
