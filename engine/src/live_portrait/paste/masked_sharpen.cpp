/*
 * Sharpens the masked area in place in two parallel passes. The first copies the area into one
 * plane per colour; the second takes local means from those copies while overwriting the image, so
 * already sharpened neighbours never feed into a mean. The first pass must finish before the
 * second starts, since windows reach into rows that other tasks handle.
 */
#include "live_portrait/paste/masked_sharpen.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"

namespace zv::live_portrait {

namespace {

// With two extra rows on either side, a table spans at most 36 rows.
constexpr uint32_t kSharpenBandRows = 32;

}  // namespace

std::vector<uint32_t> integral_image(std::span<const uint8_t> values, uint32_t width, uint32_t height) {
  const std::size_t stride = std::size_t(width) + 1;
  std::vector<uint32_t> table(stride * (std::size_t(height) + 1), 0);
  for (uint32_t r = 0; r < height; ++r) {
    uint32_t row_sum = 0;
    for (uint32_t c = 0; c < width; ++c) {
      row_sum += values[std::size_t(r) * width + c];
      // The running sum of this row plus the entry above gives the sum of the rectangle from the
      // origin. If a total passes 32 bits it wraps, yet the window differences stay right, because
      // 25 × 255 = 6375 fits easily.
      table[(r + 1) * stride + c + 1] = row_sum + table[r * stride + c + 1];
    }
  }
  return table;
}

float box_mean_5x5(std::span<const uint32_t> table, uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
  // The comparison keeps unsigned x − 2 from wrapping near the border. The ends below are
  // exclusive, so at (0, 0) the window is 3 × 3 and the mean divides by 9.
  const uint32_t x0 = x >= 2 ? x - 2 : 0, y0 = y >= 2 ? y - 2 : 0;
  const uint32_t x1 = std::min(x + 3, width), y1 = std::min(y + 3, height);
  if (x1 <= x0 || y1 <= y0) return 0.0f;
  const std::size_t stride = std::size_t(width) + 1;
  const uint32_t sum = table[y1 * stride + x1] + table[y0 * stride + x0] - table[y1 * stride + x0] -
                       table[y0 * stride + x1];
  return float(sum) / float((x1 - x0) * (y1 - y0));
}

Status sharpen_in_mask(Rgb8Image& image, uint32_t w, uint32_t h, const FaceMaskView& mask, float amount) {
  // The negated comparison also catches NaN; infinity needs the separate test.
  if (w == 0 || h == 0 || !(amount > 0.0f) || !std::isfinite(amount) || image.width == 0 || image.height == 0)
    return ok_status();
  const uint32_t rw = std::min(image.width, w), rh = std::min(image.height, h);
  if (!image.consistent() || !mask.covers(rw, rh)) return make_error("蒙版锐化：遮罩未覆盖区域", "internal");
  std::array<std::vector<uint8_t>, 3> planes;
  for (auto& p : planes) p.resize(std::size_t(rw) * rh);
  parallel_rows(rh, [&](std::size_t begin, std::size_t end) {
    for (std::size_t y = begin; y < end; ++y)
      for (uint32_t x = 0; x < rw; ++x)
        for (int c = 0; c < 3; ++c) planes[c][y * rw + x] = image.data[(y * image.width + x) * 3 + c];
  });
  // Each row reads the planes and writes its own pixels only. The tables
  // cover a few rows at a time (the band and the window's two rows either
  // side): whole ones would cost 12 bytes a pixel of the region, and the
  // window's sums come out the same.
  parallel_rows(rh, [&](std::size_t begin, std::size_t end) {
    for (uint32_t band = uint32_t(begin); band < uint32_t(end); band += kSharpenBandRows) {
      const uint32_t band_end = std::min(uint32_t(end), band + kSharpenBandRows);
      // For rows 32..63 of a tall area the table covers 30..65, so a window is cut at the area's
      // real border and not at the band's edge.
      const uint32_t top = band >= 2 ? band - 2 : 0, bottom = std::min(band_end + 2, rh);
      std::array<std::vector<uint32_t>, 3> tables;
      for (int c = 0; c < 3; ++c)
        tables[c] = integral_image(std::span(planes[c]).subspan(std::size_t(top) * rw, std::size_t(bottom - top) * rw),
                                   rw, bottom - top);
      for (uint32_t y = band; y < band_end; ++y)
        for (uint32_t x = 0; x < rw; ++x) {
          const float m = clamp_unit(mask.at(y, x));
          // Squaring fades the effect faster than the mask: m = 0.5 weighs 0.25, and below about m
          // = 0.245 the pixel is left untouched.
          const float weight = m * m;
          if (weight < 0.06f) continue;
          uint8_t* px = image.data.data() + (std::size_t(y) * image.width + x) * 3;
          for (int c = 0; c < 3; ++c) {
            const float v = planes[c][std::size_t(y) * rw + x];
            // y − top turns the area row into the table's row. With v = 120, mean 100, weight 0.25
            // and amount 1 the result is 120 + 20 × 0.25 = 125.
            const float mean = box_mean_5x5(tables[c], rw, bottom - top, x, y - top);
            px[c] = uint8_t(std::clamp(v + (v - mean) * weight * amount, 0.0f, 255.0f));
          }
        }
    }
  });
  return ok_status();
}

}  // namespace zv::live_portrait
