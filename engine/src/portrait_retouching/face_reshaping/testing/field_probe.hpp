#pragma once

// Test-only: reading a displacement field at image pixels and comparing it
// with its mirror image.

#include <cmath>
#include <utility>

#include "portrait_retouching/face_reshaping/face_field.hpp"

namespace zv::face_slimming::testing {

// (dx, dy) at image pixel (x, y); (0, 0) outside the field.
inline std::pair<float, float> at(const FaceDisplacementField& f, int x, int y) {
  const int c = x - f.x0, r = y - f.y0;
  if (c < 0 || r < 0 || c >= int(f.width) || r >= int(f.height)) return {0.0f, 0.0f};
  const std::size_t k = std::size_t(r) * f.width + std::size_t(c);
  return {f.dx[k], f.dy[k]};
}

inline float magnitude_at(const FaceDisplacementField& f, int x, int y) {
  const auto [dx, dy] = at(f, x, y);
  return std::hypot(dx, dy);
}

// Largest difference between the field and its mirror about the image's
// vertical axis: pixel x pairs with `pair_sum` − x (400 where positions are
// pixel indices, 399 where they are pixel centres). Pixels whose partner
// lies off the image, or within `inset` columns of the field's left or
// right edge (where a region bounded by whole pixels fades), are skipped.
inline float mirror_error(const FaceDisplacementField& f, int pair_sum, int inset = 0, int image_width = 400) {
  float worst = 0.0f;
  const int left = f.x0 + inset, right = f.x0 + int(f.width) - 1 - inset;
  for (int r = 0; r < int(f.height); ++r)
    for (int c = 0; c < int(f.width); ++c) {
      const int x = f.x0 + c, y = f.y0 + r, m = pair_sum - x;
      if (m < 0 || m >= image_width || x < left || x > right || m < left || m > right) continue;
      const auto [dx, dy] = at(f, x, y);
      const auto [mx, my] = at(f, m, y);
      worst = std::max({worst, std::fabs(dx + mx), std::fabs(dy - my)});
    }
  return worst;
}

inline float largest_magnitude(const FaceDisplacementField& f) {
  float m = 0.0f;
  for (std::size_t k = 0; k < f.dx.size(); ++k) m = std::max(m, std::hypot(f.dx[k], f.dy[k]));
  return m;
}

}  // namespace zv::face_slimming::testing
