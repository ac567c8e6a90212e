/*
 * Reframes a finished 8-bit RGB image by mirroring, quarter turns, a free rotation and a crop,
 * with each step building a new image from the last. The crop fractions refer to the image as it
 * stands after the turns, so the order of the steps is part of their meaning. Validation is
 * separate: apply_export_geometry does not call check_export_crop, so a caller that wants bad
 * settings refused must check them first. Work split by parallel_rows needs no locking, because
 * each range writes only its own output rows.
 */
#include "portrait_retouching/export/export_geometry.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"

namespace zv::retouch_export {

namespace {

// Half away from zero, clamped into u32 (negatives and NaN to 0).
uint32_t round_sat_u32(double v) {
  // Written as a negation so that NaN, for which every comparison is false, also gives 0.
  if (!(v > 0.0)) return 0;
  const double r = std::round(v);
  // The limit is tested before the cast, since converting a double outside the range of uint32_t
  // is undefined.
  return r >= double(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max() : uint32_t(r);
}

bool full_frame(const ExportCrop& c) { return c.left == 0 && c.top == 0 && c.right == 1 && c.bottom == 1; }

Rgb8Image sub_image(const Rgb8Image& image, const ExportCrop& c) {
  const uint32_t W = image.width, H = image.height;
  // With W = 10 and left = 1.0 the rounded 10 becomes 9, so W - x below is at least 1. The test
  // for 0 keeps W - 1 from wrapping around on an empty image.
  const uint32_t x = std::min(round_sat_u32(c.left * W), W == 0 ? 0 : W - 1);
  const uint32_t y = std::min(round_sat_u32(c.top * H), H == 0 ? 0 : H - 1);
  // The size comes from the difference of the edges and is cut afterwards: 0.8 to 1.5 of W = 10
  // gives x = 8 and w = 7, and the crop then takes 10 - 8 = 2 columns.
  const uint32_t w = std::max(round_sat_u32((c.right - c.left) * W), 1u);
  const uint32_t h = std::max(round_sat_u32((c.bottom - c.top) * H), 1u);
  return crop(image, x, y, std::min(W - x, w), std::min(H - y, h));
}

}  // namespace

Status check_export_crop(const ExportCrop& c) {
  // An infinite right or bottom edge would pass the comparisons below, so finiteness is tested on
  // its own.
  const bool finite = std::isfinite(c.left) && std::isfinite(c.top) && std::isfinite(c.right) &&
                      std::isfinite(c.bottom) && std::isfinite(c.angle);
  if (finite && c.right > c.left && c.bottom > c.top) return ok_status();
  auto text = [](double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return std::string(buffer);
  };
  return make_error("裁剪参数无效: left=" + text(c.left) + ", top=" + text(c.top) + ", right=" + text(c.right) +
                    ", bottom=" + text(c.bottom) + ", angle=" + text(c.angle));
}

// An angle of 360 is not the identity either and goes through the resampling.
bool ExportCrop::is_identity() const {
  return full_frame(*this) && angle == 0 && !flip_h && !flip_v && rotation90 == 0;
}

Rgb8Image flip_horizontal(const Rgb8Image& image) {
  Rgb8Image out{image.width, image.height, std::vector<uint8_t>(image.data.size())};
  const size_t W = image.width;
  parallel_rows(image.height, [&](size_t y0, size_t y1) {
    for (size_t y = y0; y < y1; ++y)
      for (size_t x = 0; x < W; ++x)
        std::memcpy(&out.data[(y * W + (W - 1 - x)) * 3], &image.data[(y * W + x) * 3], 3);
  });
  return out;
}

// Whole rows are copied, since the pixels within a row keep their order.
Rgb8Image flip_vertical(const Rgb8Image& image) {
  Rgb8Image out{image.width, image.height, std::vector<uint8_t>(image.data.size())};
  const size_t row = size_t(image.width) * 3, H = image.height;
  for (size_t y = 0; y < H; ++y) std::memcpy(&out.data[(H - 1 - y) * row], &image.data[y * row], row);
  return out;
}

Rgb8Image rotate90_clockwise(const Rgb8Image& image) {
  const size_t W = image.width, H = image.height;
  Rgb8Image out{image.height, image.width, std::vector<uint8_t>(image.data.size())};
  // Output row y' = x holds the source column x read from the bottom up.
  parallel_rows(W, [&](size_t x0, size_t x1) {
    for (size_t x = x0; x < x1; ++x)
      for (size_t y = 0; y < H; ++y)
        std::memcpy(&out.data[(x * H + (H - 1 - y)) * 3], &image.data[(y * W + x) * 3], 3);
  });
  return out;
}

Rgb8Image rotate_rgb8_free(const Rgb8Image& image, double degrees) {
  const uint32_t W = image.width, H = image.height;
  Rgb8Image out{W, H, std::vector<uint8_t>(size_t(W) * H * 3, 0)};
  // The loop walks output pixels and looks up their source, so this is the inverse turn. At 90
  // degrees c is 0 and s is -1: in a 16 × 8 image, output (8, 7) has dx = 0 and dy = 3 and reads
  // source (11, 4), so content right of the centre moves below it.
  const double theta = degrees * (-std::numbers::pi) / 180.0;
  const double c = std::cos(theta), s = std::sin(theta), cx = W * 0.5, cy = H * 0.5;
  const uint8_t* src = image.data.data();
  parallel_rows(H, [&](size_t y0, size_t y1) {
    for (size_t y = y0; y < y1; ++y) {
      for (size_t x = 0; x < W; ++x) {
        const double dx = double(x) - cx, dy = double(y) - cy;
        const double sx = c * dx - s * dy + cx, sy = s * dx + c * dy + cy;
        // Keeps ix + 1 and iy + 1 inside the image for the four reads below. Skipped pixels keep
        // the zero fill, which is black.
        if (!(sx >= 0 && sx < double(W) - 1 && sy >= 0 && sy < double(H) - 1)) continue;
        const size_t ix = size_t(std::floor(sx)), iy = size_t(std::floor(sy));
        const double fx = sx - double(ix), fy = sy - double(iy);
        const uint8_t* p00 = src + (iy * W + ix) * 3;
        const uint8_t* p10 = p00 + 3;
        const uint8_t* p01 = p00 + size_t(W) * 3;
        const uint8_t* p11 = p01 + 3;
        uint8_t* o = &out.data[(y * W + x) * 3];
        for (int ch = 0; ch < 3; ++ch) {
          // The four weights sum to 1: fx = 0.25 and fy = 0 mix three quarters of p00 with one
          // quarter of p10.
          const double v = p00[ch] * (1 - fx) * (1 - fy) + p10[ch] * fx * (1 - fy) + p01[ch] * (1 - fx) * fy +
                           p11[ch] * fx * fy;
          o[ch] = uint8_t(std::clamp(std::round(v), 0.0, 255.0));
        }
      }
    }
  });
  return out;
}

Rgb8Image apply_export_geometry(Rgb8Image image, const ExportCrop& crop_settings) {
  const auto t0 = std::chrono::steady_clock::now();
  if (!crop_settings.is_identity()) {
    if (crop_settings.flip_h) image = flip_horizontal(image);
    if (crop_settings.flip_v) image = flip_vertical(image);
    // -1 & 3 is 3, so one turn back is made as three turns forward.
    for (int i = 0; i < (crop_settings.rotation90 & 3); ++i) image = rotate90_clockwise(image);
    if (crop_settings.angle != 0) image = rotate_rgb8_free(image, crop_settings.angle);
    // Uses the current sides: a 6000 × 4000 photo turned once is 4000 wide, so left = 0.1 starts
    // at column 400.
    if (!full_frame(crop_settings)) image = sub_image(image, crop_settings);
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  ZV_LOG_INFO(kServiceTarget, "[perf] 导出-裁剪: " + std::to_string(ms) + " ms");
  return image;
}

}  // namespace zv::retouch_export
