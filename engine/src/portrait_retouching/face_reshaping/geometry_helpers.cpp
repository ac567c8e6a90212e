/*
 * Computes the plane filters, landmark geometry and mask statistics that the face warps build
 * their displacements from. The two dilations read the input plane and write a fresh output in row
 * ranges, so one range never depends on another's result. The mask measurements run in plain
 * loops: they gather weighted sums or extremes over the pixels above a small threshold, then turn
 * them into an axis, a segment or a profile. Their threshold tests are written so that a NaN pixel
 * is left out. No state survives a call, so the functions can be used in any order.
 */
#include "portrait_retouching/face_reshaping/geometry_helpers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/masks/mask_filters.hpp"

namespace zv::face_slimming {

std::int32_t to_i32_saturating(float v) {
  if (std::isnan(v)) return 0;
  // As a float this bound rounds up to 2147483648, the first value past the range, so >= catches
  // what the cast could not represent. NaN has to be handled earlier because it fails both
  // comparisons.
  if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

FloatMask dilate_disc(const FloatMaskView& plane, std::uint32_t size) {
  FloatMask out(plane.rows, plane.cols);
  if (plane.empty()) return out;
  // Integer division: size 7 gives r = 3 and size 8 gives r = 4. Sizes 0 and 1 give r = 0, where
  // each pixel sees just itself.
  const std::ptrdiff_t r = std::ptrdiff_t(size / 2);
  const float r2 = float(r * r);
  // Per row offset j, the widest i with i² + j² ≤ r².
  std::vector<std::ptrdiff_t> reach(std::size_t(2 * r + 1));
  for (std::ptrdiff_t j = -r; j <= r; ++j) {
    // i = 0 passes for each j in range, so w ends at 0 or more. For r = 3 the reach is 3 at j = 0,
    // 2 at j = ±1 and ±2, and 0 at j = ±3.
    std::ptrdiff_t w = -1;
    for (std::ptrdiff_t i = 0; i <= r; ++i)
      if (float(i * i + j * j) <= r2) w = i;
    reach[std::size_t(j + r)] = w;
  }
  const std::ptrdiff_t rows = std::ptrdiff_t(plane.rows), cols = std::ptrdiff_t(plane.cols);
  parallel_rows(plane.rows, [&](std::size_t begin, std::size_t end) {
    for (std::size_t y = begin; y < end; ++y) {
      float* o = out.row(y);
      for (std::ptrdiff_t x = 0; x < cols; ++x) {
        float best = 0.0f;
        for (std::ptrdiff_t j = -r; j <= r; ++j) {
          const std::ptrdiff_t yy = std::ptrdiff_t(y) + j;
          if (yy < 0 || yy >= rows) continue;
          const std::ptrdiff_t w = reach[std::size_t(j + r)];
          // Clipping the span here keeps the inner loop free of bounds checks and the cast of xx
          // to an unsigned index valid.
          const std::ptrdiff_t x0 = std::max<std::ptrdiff_t>(x - w, 0), x1 = std::min<std::ptrdiff_t>(x + w, cols - 1);
          for (std::ptrdiff_t xx = x0; xx <= x1; ++xx) {
            const float v = plane.at(std::size_t(yy), std::size_t(xx));
            if (v > best) best = v;  // NaN compares false
          }
        }
        o[x] = best;
      }
    }
  });
  return out;
}

FloatMask dilate_rows(const FloatMaskView& plane, std::uint32_t radius) {
  FloatMask out(plane.rows, plane.cols);
  if (plane.empty()) return out;
  const std::ptrdiff_t cols = std::ptrdiff_t(plane.cols), r = std::ptrdiff_t(radius);
  parallel_rows(plane.rows, [&](std::size_t begin, std::size_t end) {
    for (std::size_t y = begin; y < end; ++y) {
      float* o = out.row(y);
      for (std::ptrdiff_t x = 0; x < cols; ++x) {
        float best = 0.0f;
        const std::ptrdiff_t x0 = std::max<std::ptrdiff_t>(x - r, 0), x1 = std::min<std::ptrdiff_t>(x + r, cols - 1);
        for (std::ptrdiff_t xx = x0; xx <= x1; ++xx) {
          const float v = plane.at(y, std::size_t(xx));
          if (v > best) best = v;
        }
        o[x] = best;
      }
    }
  });
  return out;
}

// The mask filters' Gaussian is this very smoothing: k taps, sigma k / 6,
// taps −half … k − 1 − half, sums in tap order, edges repeated.
FloatMask gaussian_smooth(const FloatMaskView& plane, std::uint32_t k) {
  // Zero or one tap has no neighbour to mix in, and k = 0 would also make sigma zero, so the plane
  // is passed on without a blur.
  if (k <= 1) return to_mask(plane);
  return mask_utils::blur_mask(plane, k);
}

Vec2 contour_normal_toward(std::span<const Vec2> lm, std::span<const std::size_t, 17> table, std::size_t i, float x,
                           float y) {
  // A landmark that is not in the table takes the direction of the table's first edge.
  std::size_t prev = table[0], next = table[1];
  const auto it = std::find(table.begin(), table.end(), i);
  if (it != table.end()) {
    const std::size_t p = std::size_t(it - table.begin());
    // At either end of the table the landmark itself replaces the missing neighbour, which gives a
    // one-sided difference.
    prev = p == 0 ? i : table[p - 1];
    next = p == 16 ? i : table[p + 1];
  }
  const float ex = lm[next].x - lm[prev].x, ey = lm[next].y - lm[prev].y;
  // The small term keeps the division finite when both neighbours coincide; the result is then a
  // zero vector, not a unit one.
  const float len = std::sqrt(ex * ex + ey * ey) + 1e-8f;
  const float tx = ex / len, ty = ey / len;
  // This is the dot product of the vector from the landmark to (x, y) with the normal (ty, −tx),
  // so its sign picks the side. With tangent (1, 0) and a reference 5 rows below, c = −5 and (0,
  // 1) is returned.
  const float c = (x - lm[i].x) * ty - (y - lm[i].y) * tx;
  return c > 0.0f ? Vec2{ty, -tx} : Vec2{-ty, tx};
}

float hermite_remap(float v, float a, float b, float c, float d) {
  const float h = c - a;
  // An interval this short would blow up the division below, so the value is just shifted by b −
  // a.
  if (std::fabs(h) < 0.001f) return b + (v - a);
  const float s = std::clamp((v - a) / h, 0.0f, 1.0f);
  const float s2 = s * s, s3 = s2 * s;
  // Both end tangents are h because s runs over [0, 1] while v runs over h, which makes the slope
  // 1 in units of v. For a = 2, b = 5, c = 8, d = 9 and v = 5, s is 0.5 and the result is 7.
  return (2 * s3 - 3 * s2 + 1) * b + (s3 - 2 * s2 + s) * h + (-2 * s3 + 3 * s2) * d + (s3 - s2) * h;
}

std::optional<MaskAxis> mask_principal_axis(const FloatMaskView& mask, std::size_t ox, std::size_t oy) {
  if (mask.empty()) return std::nullopt;
  double sw = 0, sx = 0, sy = 0;
  for (std::size_t y = 0; y < mask.rows; ++y)
    for (std::size_t x = 0; x < mask.cols; ++x) {
      const float w = mask.at(y, x);
      if (!(w > 0.02f)) continue;
      sw += w;
      sx += double(w) * double(x + ox);
      sy += double(w) * double(y + oy);
    }
  // A pixel that counts weighs more than 0.02, so this fires when none did and protects the
  // divisions by sw.
  if (sw < 0.001) return std::nullopt;
  const double cx = sx / sw, cy = sy / sw;
  double sxx = 0, syy = 0, sxy = 0;
  for (std::size_t y = 0; y < mask.rows; ++y)
    for (std::size_t x = 0; x < mask.cols; ++x) {
      const float w = mask.at(y, x);
      if (!(w > 0.02f)) continue;
      const double ux = double(x + ox) - cx, uy = double(y + oy) - cy;
      sxx += w * ux * ux;
      syy += w * uy * uy;
      sxy += w * ux * uy;
    }
  const float Sxx = float(sxx / sw), Syy = float(syy / sw), Sxy = float(sxy / sw);
  const float tr = Sxx + Syy;
  // Larger eigenvalue of the covariance matrix, from its trace and determinant. Sxx = 9, Syy = 1,
  // Sxy = 0 gives 5 + √(25 − 9) = 9. The max absorbs a slightly negative root argument from
  // rounding.
  const float lambda = tr * 0.5f + std::sqrt(std::max(0.0f, tr * tr * 0.25f - (Sxx * Syy - Sxy * Sxy)));
  MaskAxis a;
  a.cx = float(cx);
  a.cy = float(cy);
  // The eigenvector (Sxy, lambda − Sxx) vanishes for a round mask or one already lying along x, so
  // those take (1, 0). An upright mask with Sxx = 1, Syy = 9 yields (0, 8), hence (0, 1).
  if (std::fabs(Sxy) > 1e-5f || std::fabs(Sxx - lambda) > 1e-5f) {
    const float vx = Sxy, vy = lambda - Sxx;
    const float len = std::max(std::sqrt(vx * vx + vy * vy), 1e-6f);
    a.ax = vx / len;
    a.ay = vy / len;
  } else {
    a.ax = 1.0f;
    a.ay = 0.0f;
  }
  a.px = -a.ay;
  a.py = a.ax;
  a.spread = std::max(std::sqrt(std::max(lambda, 0.0f)), 6.0f);
  return a;
}

AxisSegment mask_extent_along_axis(const FloatMaskView& mask, std::int32_t ox, std::int32_t oy, float cx, float cy,
                                   float dx, float dy, float h) {
  // Reversed extremes: if no pixel passes, hi stays below lo and the default segment of half
  // length h is returned.
  float lo = std::numeric_limits<float>::max(), hi = -std::numeric_limits<float>::max();
  for (std::size_t y = 0; y < mask.rows; ++y)
    for (std::size_t x = 0; x < mask.cols; ++x) {
      if (!(mask.at(y, x) >= 0.05f)) continue;
      // Pixel centres are projected on (dx, dy), which must be a unit vector for the length to be
      // in pixels.
      const float u = (float(x) + float(ox) + 0.5f - cx) * dx + (float(y) + float(oy) + 0.5f - cy) * dy;
      lo = std::min(lo, u);
      hi = std::max(hi, u);
    }
  if (hi > lo + 2.0f) {
    const float m = 0.03f * (hi - lo);
    return {cx + (lo - m) * dx, cy + (lo - m) * dy, (hi - lo) + 2.0f * m};
  }
  return {cx - h * dx, cy - h * dy, 2.0f * h};
}

BulgeProfile bulge_profile(const FloatMaskView& mask, std::int32_t ox, std::int32_t oy, float cx, float cy, float ax,
                           float ay, float wx, float wy, float length) {
  std::array<float, 64> off{}, wsum{};
  for (std::size_t y = 0; y < mask.rows; ++y)
    for (std::size_t x = 0; x < mask.cols; ++x) {
      const float v = mask.at(y, x);
      if (!(v >= 0.05f)) continue;
      const float ux = float(x) + float(ox) + 0.5f - cx, uy = float(y) + float(oy) + 0.5f - cy;
      const float s = (ax * ux + ay * uy) / length;
      if (!(s >= 0.0f && s <= 1.0f)) continue;
      // The fraction s = 1 lands in bin 63 and s = 0.5 in bin 31. The range test before it keeps
      // negative and NaN fractions out of the cast.
      const std::size_t bin = std::min<std::size_t>(std::size_t(s * 63.0f), 63);
      off[bin] += (wx * ux + wy * uy) * v;
      wsum[bin] += v;
    }
  int first = -1, last = -1;
  for (int b = 0; b < 64; ++b)
    if (wsum[std::size_t(b)] > 0.001f) {
      if (first < 0) first = b;
      last = b;
    }
  if (first < 0) {
    first = 0;
    last = 63;
  }
  float peak = 0.5f;
  if (first < last) {
    std::array<float, 64> value{};
    int prev = -1;
    for (int b = first; b <= last; ++b) {
      if (!(wsum[std::size_t(b)] > 0.001f)) continue;
      value[std::size_t(b)] = off[std::size_t(b)] / wsum[std::size_t(b)];
      // Empty bins between two filled ones are interpolated linearly: values 2 in bin 10 and 5 in
      // bin 13 put 3 and 4 in between.
      if (prev >= 0)
        for (int k = prev + 1; k < b; ++k)
          value[std::size_t(k)] = value[std::size_t(prev)] + float(k - prev) *
                                                                 (value[std::size_t(b)] - value[std::size_t(prev)]) /
                                                                 float(b - prev);
      prev = b;
    }
    float S = 0, T = 0;
    const float vf = value[std::size_t(first)], vl = value[std::size_t(last)];
    for (int b = first; b <= last; ++b) {
      // Deviation is measured from the straight line joining the first and last filled bins, so a
      // tilt or constant offset of the mask does not shift the peak. Squaring it makes both
      // directions count alike.
      const float chord = vf + float(b - first) / float(last - first) * (vl - vf);
      const float e = value[std::size_t(b)] - chord;
      S += (float(b) / 63.0f) * e * e;
      T += e * e;
    }
    // The peak is the mean position weighted by squared deviation. A flat profile keeps 0.5, and
    // the clamp keeps both divisors below away from zero.
    if (T > 1e-6f) peak = std::clamp(S / T, 0.15f, 0.85f);
  }
  BulgeProfile out{};
  constexpr float half_pi = std::numbers::pi_v<float> / 2.0f;
  for (std::size_t k = 0; k < 64; ++k) {
    const float x = float(k) / 63.0f;
    // Two quarter sine waves meet at 1 on the peak and fall to 0 at both ends. With peak 0.25, x =
    // 0.625 is halfway down the second one and gives sin 45°, about 0.71.
    out[k] = x <= peak ? std::sin(half_pi * x / peak) : std::sin(half_pi * (1.0f - x) / (1.0f - peak));
  }
  return out;
}

}  // namespace zv::face_slimming
