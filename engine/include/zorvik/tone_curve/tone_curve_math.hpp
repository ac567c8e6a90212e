// The tone-curve mathematics that both halves need: the engine builds its
// curve tables from it and the application's curve editor draws from it, so
// the curve on screen is the curve applied to the photo. Header-only and
// free of any library beyond the standard one; T is the scalar type (the
// engine works in float, the editor in double).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zv::tone_curve {

template <typename T>
using Lut = std::array<T, 256>;

template <typename T>
struct Point {
  T x;
  T y;
};

template <typename T>
void identity_lut(Lut<T>& out) {
  for (int i = 0; i < 256; ++i) out[i] = T(i) / T(255);
}

// Monotone cubic Hermite curve (Fritsch-Carlson tangents) through the points,
// sorted stably by x; a point closer than 1e-6 in x to the last point kept is
// dropped, so the first of equal x wins. Left of the first and right of the
// last point the curve is flat at their y; inside it is clamped to [0, 1].
// Fewer than two points give the identity. P has members x and y.
template <typename T, typename P>
void point_curve_lut(Lut<T>& out, const std::vector<P>& points) {
  out.fill(T(0));
  std::vector<Point<T>> sorted;
  sorted.reserve(points.size());
  for (const P& q : points) sorted.push_back({T(q.x), T(q.y)});
  if (sorted.size() < 2) return identity_lut(out);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Point<T>& a, const Point<T>& b) { return a.x < b.x; });
  std::vector<Point<T>> p;
  p.reserve(sorted.size());
  for (const Point<T>& q : sorted)
    if (p.empty() || std::fabs(q.x - p.back().x) >= T(1e-6)) p.push_back(q);
  if (p.size() < 2) return identity_lut(out);
  const std::size_t n = p.size();
  std::vector<T> delta(n - 1), m(n);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const T dx = p[k + 1].x - p[k].x;
    delta[k] = std::fabs(dx) < T(1e-8) ? T(0) : (p[k + 1].y - p[k].y) / dx;
  }
  m[0] = delta[0];
  m[n - 1] = delta[n - 2];
  for (std::size_t k = 1; k + 1 < n; ++k)
    m[k] = delta[k - 1] * delta[k] > T(0) ? (delta[k - 1] + delta[k]) / T(2) : T(0);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (std::fabs(delta[k]) < T(1e-8)) {
      m[k] = m[k + 1] = T(0);
      continue;
    }
    const T a = m[k] / delta[k], b = m[k + 1] / delta[k];
    if (a * a + b * b > T(9)) {
      const T tau = T(3) / std::sqrt(a * a + b * b);
      m[k] = tau * a * delta[k];
      m[k + 1] = tau * b * delta[k];
    }
  }
  for (int i = 0; i < 256; ++i) {
    const T x = T(i) / T(255);
    if (x <= p[0].x) {
      out[i] = p[0].y;
    } else if (x >= p[n - 1].x) {
      out[i] = p[n - 1].y;
    } else {
      std::size_t k = n - 2;
      while (k > 0 && p[k].x > x) --k;
      const T h = p[k + 1].x - p[k].x;
      if (h < T(1e-8)) {
        out[i] = p[k].y;
        continue;
      }
      const T t = (x - p[k].x) / h, t2 = t * t, t3 = t2 * t;
      const T v = (2 * t3 - 3 * t2 + 1) * p[k].y + (t3 - 2 * t2 + t) * h * m[k] + (3 * t2 - 2 * t3) * p[k + 1].y +
                  (t3 - t2) * h * m[k + 1];
      out[i] = std::clamp(v, T(0), T(1));
    }
  }
}

// Linear interpolation in a table; the input is clamped to [0, 1].
template <typename T>
T lut_sample(const Lut<T>& table, T v) {
  const T s = std::clamp(v, T(0), T(1)) * T(255);
  const int k = std::min(int(s), 254);
  const T f = s - T(k);
  return table[k] * (T(1) - f) + table[k + 1] * f;
}

// The bump of one parametric zone over its own range t in (0, 1), centred
// near c; 0 outside.
template <typename T>
T zone_bump(T t, T c) {
  if (t <= T(0) || t >= T(1)) return T(0);
  const T z = (t - c) / T(0.6);
  return std::sin(T(3.14159265358979323846) * t) * std::exp(-(z * z));
}

// The largest bump over t = j/200, j = 1..199: the divisor that brings a
// zone's peak to 1. Depends on c alone.
template <typename T>
T zone_bump_peak(T c) {
  T peak = T(0);
  for (int j = 1; j <= 199; ++j) peak = std::max(peak, zone_bump(T(j) / T(200), c));
  return peak;
}

}  // namespace zv::tone_curve
