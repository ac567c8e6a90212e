/*
 * Paints out one side of a photo, subject or background, by a saliency mask. The mask is first
 * brought to the photo's size, then a fill colour is averaged from the side that is kept, with
 * looser selections when too few pixels qualify. The mask, or its inverse, is widened by a few
 * pixels and drives an in-place blend towards that colour. Maps are row-major with one float per
 * pixel and must match the photo's dimensions.
 */
#include "face_cluster/scene_weighting.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace zv::face_cluster::scene {

namespace {

// Rounds before clamping, and clamps before the cast because casting an out-of-range double is
// undefined; 127.5 becomes 128.
uint8_t to_u8(double v) { return uint8_t(std::clamp(std::round(v), 0.0, 255.0)); }

std::optional<Rgb> mean_where(const Rgb8Image& img, const std::function<bool(size_t)>& pick, size_t minimum) {
  uint64_t sum[3] = {0, 0, 0};
  size_t count = 0;
  const size_t n = size_t(img.width) * img.height;
  for (size_t i = 0; i < n; ++i) {
    if (!pick(i)) continue;
    for (int c = 0; c < 3; ++c) sum[c] += img.data[i * 3 + c];
    ++count;
  }
  // The separate zero test prevents a division by zero should a caller pass a minimum of 0.
  if (count < minimum || count == 0) return std::nullopt;
  return Rgb{to_u8(double(sum[0]) / count), to_u8(double(sum[1]) / count), to_u8(double(sum[2]) / count)};
}

// Square windows are separable: a pass along the rows, then along the columns.
std::vector<float> line_pass(const std::vector<float>& m, uint32_t w, uint32_t h, uint32_t r, bool take_max,
                             bool rows) {
  std::vector<float> out(m.size());
  const uint32_t lines = rows ? h : w, len = rows ? w : h;
  for (uint32_t l = 0; l < lines; ++l) {
    const auto at = [&](uint32_t i) { return rows ? size_t(l) * w + i : size_t(i) * w + l; };
    for (uint32_t i = 0; i < len; ++i) {
      float best = 0;
      bool any = false;
      // The lower bound is tested before subtracting, since i - r would wrap for unsigned values.
      // With r = 2 and len = 5, i = 0 covers 0..2 and i = 4 covers 2..4.
      for (uint32_t j = i > r ? i - r : 0; j <= std::min(len - 1, i + r); ++j) {
        const float v = m[at(j)];
        // NaN takes no part in the extreme; a window of nothing but NaN stays NaN, so the second
        // pass can ignore it as well.
        if (std::isnan(v)) continue;
        best = any ? (take_max ? std::max(best, v) : std::min(best, v)) : v;
        any = true;
      }
      out[at(i)] = any ? best : NAN;
    }
  }
  return out;
}

// Two passes look at 2 * (2r + 1) values per pixel instead of (2r + 1)^2, for r = 10 that is 42
// against 441. NaN left after both passes becomes 0.
std::vector<float> window(const std::vector<float>& m, uint32_t w, uint32_t h, uint32_t r, bool take_max) {
  std::vector<float> out = line_pass(line_pass(m, w, h, r, take_max, true), w, h, r, take_max, false);
  for (float& v : out) {
    if (std::isnan(v)) v = 0.0f;
  }
  return out;
}

// Weights up to low leave the pixel alone, weights from high replace it, and those between mix
// linearly. span has to equal high - low or the ramp jumps at its end. With low 0.32 and span 0.2,
// weight 0.42 gives t = 0.5, so fill 200 over pixel 100 yields 150.
void blend(Rgb8Image& img, const std::vector<float>& weight, Rgb fill, float low, float high, float span) {
  const uint8_t f[3] = {fill.r, fill.g, fill.b};
  for (size_t i = 0; i < weight.size(); ++i) {
    const float v = weight[i];
    if (v <= low) continue;
    for (int c = 0; c < 3; ++c) {
      uint8_t& p = img.data[i * 3 + c];
      if (v >= high) {
        p = f[c];
      } else {
        const float t = (v - low) / span;
        p = uint8_t(std::clamp(std::round(t * f[c] + (1 - t) * p), 0.0f, 255.0f));
      }
    }
  }
}

}  // namespace

std::vector<float> upsample_saliency_mask(const saliency::GrayF32Image& mask, uint32_t w, uint32_t h) {
  std::vector<float> out(size_t(w) * h, 0.0f);
  if (mask.width == 0 || mask.height == 0 || mask.data.empty()) return out;
  for (uint32_t y = 0; y < h; ++y) {
    // Samples at pixel centres: from 2 mask rows to 4, y = 1 gives 0.75 and row 0, y = 2 gives
    // 1.25 and row 1. The min keeps rounding from stepping past the last row.
    const uint32_t sy = std::min(uint32_t((y + 0.5) / h * mask.height), mask.height - 1);
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t sx = std::min(uint32_t((x + 0.5) / w * mask.width), mask.width - 1);
      out[size_t(y) * w + x] = std::clamp(mask.data[size_t(sy) * mask.width + sx], 0.0f, 1.0f);
    }
  }
  return out;
}

std::vector<float> dilate_mask(const std::vector<float>& m, uint32_t w, uint32_t h, uint32_t r) {
  return window(m, w, h, r, true);
}

std::vector<float> erode_mask(const std::vector<float>& m, uint32_t w, uint32_t h, uint32_t r) {
  return window(m, w, h, r, false);
}

std::optional<Rgb> mean_rgb_below(const Rgb8Image& img, const std::vector<float>& m, float threshold) {
  return mean_where(img, [&](size_t i) { return m[i] <= threshold; }, 50);
}

std::optional<Rgb> mean_rgb_above(const Rgb8Image& img, const std::vector<float>& m, float threshold) {
  return mean_where(img, [&](size_t i) { return m[i] >= threshold; }, 80);
}

void weight_by_saliency(Rgb8Image& img, const saliency::GrayF32Image& mask, SceneMode mode) {
  const uint32_t w = img.width, h = img.height;
  if (w == 0 || h == 0) return;
  // The radius grows with the longer side: 4 below 1000 pixels, 6 at 1280, 10 from 2000 up.
  const uint32_t r = std::clamp<uint32_t>(std::max(w, h) / 200, 4, 10);
  const std::vector<float> m = upsample_saliency_mask(mask, w, h);
  if (mode == SceneMode::Background) {
    std::optional<Rgb> fill = mean_rgb_below(img, m, 0.4f);
    if (!fill) fill = mean_rgb_below(img, m, 0.55f);
    if (!fill) {
      // With too little clear background, the border stands in for it: 1/25 of each side, at least
      // 2 pixels. Capping at the image size keeps h - bh and w - bw from wrapping.
      const uint32_t bh = std::min(h, std::max<uint32_t>(2, h / 25)), bw = std::min(w, std::max<uint32_t>(2, w / 25));
      fill = mean_where(img, [&](size_t i) {
        const uint32_t y = uint32_t(i / w), x = uint32_t(i % w);
        return y < bh || y >= h - bh || x < bw || x >= w - bw;
      }, 1);
    }
    // Dilation pushes the paint r pixels past the subject's edge, so no rim of it remains.
    blend(img, dilate_mask(m, w, h, r), fill.value_or(Rgb{}), 0.32f, 0.52f, 0.2f);
  } else {
    // Erosion limits the colour sample to pixels well inside the subject, away from edges mixed
    // with background. A thin subject may vanish under it, hence the retry on the plain mask.
    const std::vector<float> e = erode_mask(m, w, h, r);
    std::optional<Rgb> fill = mean_rgb_above(img, e, 0.52f);
    if (!fill) fill = mean_rgb_above(img, m, 0.45f);
    if (!fill) {
      fill = mean_where(img, [&](size_t i) {
        const uint32_t y = uint32_t(i / w), x = uint32_t(i % w);
        return y >= h / 4 && y < h - h / 4 && x >= w / 4 && x < w - w / 4;
      }, 1);
    }
    std::vector<float> inverse(m.size());
    for (size_t i = 0; i < m.size(); ++i) inverse[i] = std::clamp(1.0f - m[i], 0.0f, 1.0f);
    // Here the weight is high where saliency is low: a pixel is fully painted once some pixel in
    // its window has saliency of 0.38 or less.
    blend(img, dilate_mask(inverse, w, h, r), fill.value_or(Rgb{}), 0.4f, 0.62f, 0.22f);
  }
}

}  // namespace zv::face_cluster::scene
