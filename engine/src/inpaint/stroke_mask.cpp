/*
 * Paints brush strokes into a byte mask and grows the painted region. Each polyline becomes a
 * chain of overlapping discs, and strokes are applied in list order, so a later one overwrites an
 * earlier one. Coordinates are rounded to saturated integers first, and the disc arithmetic is
 * then done in 64 bits. Only the part of a segment near the image is walked, which keeps the work
 * bounded by the image and not by the coordinates.
 */
#include "inpaint/stroke_mask.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/saturating_cast.hpp"

namespace zv::inpaint {

namespace {

// Half away from zero, saturating; not a number gives `nan_value`.
int32_t mask_round_i32(float v, int32_t nan_value) {
  if (std::isnan(v)) return nan_value;
  const double r = std::round(double(v));
  // Both limits are tested before the cast, because converting an out-of-range floating value to
  // an integer is undefined.
  if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

// The result is at least 1, which the step count in rasterize_strokes relies on when it divides by
// the radius.
int32_t brush_radius_px(float radius) {
  if (std::isnan(radius)) return 1;
  return saturate_i32(std::max(radius, 1.0f));
}

// One disc; 64-bit arithmetic throughout, so huge radii neither wrap nor
// reach outside the mask.
void mask_stamp_disc(ByteMask& mask, uint32_t w, uint32_t h, int64_t cx, int64_t cy, int64_t r, uint8_t value) {
  // Discs that miss the image must leave here: for the rest, the clamped ranges stay within r of
  // the centre, so each square below is at most r² < 2^62 and the sum of two fits in 64 bits.
  if (cx + r < 0 || cy + r < 0 || cx - r > int64_t(w) - 1 || cy - r > int64_t(h) - 1) return;
  const int64_t x0 = std::clamp<int64_t>(cx - r, 0, int64_t(w) - 1);
  const int64_t x1 = std::clamp<int64_t>(cx + r, 0, int64_t(w) - 1);
  const int64_t y0 = std::clamp<int64_t>(cy - r, 0, int64_t(h) - 1);
  const int64_t y1 = std::clamp<int64_t>(cy + r, 0, int64_t(h) - 1);
  const int64_t r2 = r * r;
  for (int64_t y = y0; y <= y1; ++y) {
    const int64_t dy2 = (y - cy) * (y - cy);
    if (dy2 > r2) continue;
    uint8_t* row = mask.data() + size_t(y) * w;
    for (int64_t x = x0; x <= x1; ++x) {
      if ((x - cx) * (x - cx) + dy2 <= r2) row[x] = value;
    }
  }
}

// The stamps j of 0..k whose disc may touch the image: a far-away segment
// is walked only where it crosses the image.
std::pair<uint64_t, uint64_t> mask_visible_steps(double xp, double yp, double dx, double dy, uint64_t k, double r,
                                            uint32_t w, uint32_t h) {
  // The segment is p + t × d with t in 0..1; each axis narrows the range of t. From x = -1000 to
  // 1000 with r = 10, w = 100 and k = 400, t runs from 0.494 to 0.5555, giving stamps 196 to 224.
  double t0 = 0.0, t1 = 1.0;
  const auto narrow = [&](double p, double d, double lo, double hi) {
    // A segment that does not move along this axis cannot be divided by d: it is either inside for
    // every t or, with t1 = -1, never.
    if (d == 0.0) {
      if (p < lo || p > hi) t1 = -1.0;
      return;
    }
    double a = (lo - p) / d, b = (hi - p) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
  };
  narrow(xp, dx, -r - 2.0, double(w) + r + 1.0);
  narrow(yp, dy, -r - 2.0, double(h) + r + 1.0);
  // First above last makes the caller's loop run zero times.
  if (t1 < t0) return {1, 0};
  const double kd = double(k);
  // One step more on either side absorbs rounding; a surplus disc costs little, as mask_stamp_disc
  // drops those that miss.
  const uint64_t first = uint64_t(std::max(0.0, std::floor(t0 * kd) - 1.0));
  const uint64_t last = uint64_t(std::min(kd, std::ceil(t1 * kd) + 1.0));
  return {first, last};
}

}  // namespace

std::vector<InpaintStroke> scale_strokes(const std::vector<InpaintStroke>& strokes, float factor) {
  std::vector<InpaintStroke> out = strokes;
  for (InpaintStroke& s : out) {
    for (float& v : s.points) v *= factor;
    s.brushRadius *= factor;
  }
  return out;
}

ByteMask rasterize_strokes(const std::vector<InpaintStroke>& strokes, uint32_t width, uint32_t height) {
  ByteMask mask(size_t(width) * height, 0);
  // With a zero side the upper bound of the clamps in mask_stamp_disc would be -1, below their
  // lower bound.
  if (width == 0 || height == 0) return mask;
  for (const InpaintStroke& s : strokes) {
    const int64_t r = brush_radius_px(s.brushRadius);
    const uint8_t value = s.isErase ? 0 : 255;
    const size_t n = s.points.size() / 2;
    int64_t xp = 0, yp = 0;
    for (size_t i = 0; i < n; ++i) {
      const int64_t x = mask_round_i32(s.points[i * 2], 0);
      const int64_t y = mask_round_i32(s.points[i * 2 + 1], 0);
      // The first point serves as its own predecessor, so a single tap is a segment of length 0
      // and still paints a disc.
      if (i == 0) {
        xp = x;
        yp = y;
      }
      const int64_t dx = x - xp, dy = y - yp;
      const float len = std::sqrt(float(double(dx) * double(dx) + double(dy) * double(dy)));
      // Stamps lie at most about half a radius apart, before rounding: 30 pixels at radius 10 take
      // 6 steps of 5.
      const float steps = std::ceil(len * 2.0f / float(r));
      // 1.8e19 is just under 2^64, beyond which the float could not be converted.
      uint64_t k = steps >= 1.8e19f ? std::numeric_limits<uint64_t>::max() : uint64_t(std::max(steps, 0.0f));
      if (k == 0) k = 1;
      const auto [first, last] = mask_visible_steps(double(xp), double(yp), double(dx), double(dy), k, double(r),
                                               width, height);
      for (uint64_t j = first; j <= last && j <= k; ++j) {
        const float t = float(j) / float(k);
        const int64_t cx = mask_round_i32(float(xp) + t * float(dx), 0);
        const int64_t cy = mask_round_i32(float(yp) + t * float(dy), 0);
        mask_stamp_disc(mask, width, height, cx, cy, r, value);
      }
      xp = x;
      yp = y;
    }
  }
  return mask;
}

bool mask_is_empty(const ByteMask& mask) {
  return std::all_of(mask.begin(), mask.end(), [](uint8_t v) { return v == 0; });
}

uint32_t dilation_radius(uint32_t width, uint32_t height) {
  const float rd = std::round(float(std::min(width, height)) * 0.008f);
  return uint32_t(std::clamp(rd, 3.0f, 24.0f));
}

ByteMask dilate_mask(const ByteMask& mask, uint32_t width, uint32_t height, uint32_t radius) {
  const size_t w = width, h = height, r = radius;
  ByteMask rows(w * h, 0), out(w * h, 0);
  // prefix[i] counts the set pixels before i, so a window costs one subtraction whatever the
  // radius. Entry 0 stays 0, and the longer side sizes the buffer for both passes.
  std::vector<uint32_t> prefix(std::max(w, h) + 1);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = mask.data() + y * w;
    for (size_t x = 0; x < w; ++x) prefix[x + 1] = prefix[x] + (src[x] >= 128 ? 1 : 0);
    for (size_t x = 0; x < w; ++x) {
      // The indices are unsigned, so x - r is only formed when it cannot wrap below 0.
      const size_t lo = x > r ? x - r : 0, hi = std::min(x + r, w - 1);
      rows[y * w + x] = prefix[hi + 1] - prefix[lo] > 0 ? 255 : 0;
    }
  }
  // The second pass reads the widened rows, not the mask, which is what fills the corners of the
  // square.
  for (size_t x = 0; x < w; ++x) {
    for (size_t y = 0; y < h; ++y) prefix[y + 1] = prefix[y] + (rows[y * w + x] >= 128 ? 1 : 0);
    for (size_t y = 0; y < h; ++y) {
      const size_t lo = y > r ? y - r : 0, hi = std::min(y + r, h - 1);
      out[y * w + x] = prefix[hi + 1] - prefix[lo] > 0 ? 255 : 0;
    }
  }
  return out;
}

}  // namespace zv::inpaint
