#include "optimal_group_photo/fast_fusion/contour_clearance.hpp"

#include <algorithm>
#include <cmath>

namespace zv::optimal_group_photo::fast_fusion {

namespace {

constexpr float kClearance = 1.0f / 3.0f;  // of the eye's width
constexpr float kFullBand = 0.5f, kFadeBand = 1.5f;  // eye widths above or below the corner

}  // namespace

Landmarks106 contour_clear_of_eyes(const Landmarks106& lm) {
  Landmarks106 out = lm;
  const PointList eye1 = select_landmarks(lm, kEye1), eye2 = select_landmarks(lm, kEye2);
  const Point2f c1 = mean_point(eye1), c2 = mean_point(eye2);
  const float dx = c2.x - c1.x, dy = c2.y - c1.y, len = std::hypot(dx, dy);
  if (!(len >= 1.0f)) return out;
  for (int side = 0; side < 2; ++side) {
    // u points from this eye towards the other one: its outer corner has the
    // smallest projection on it.
    const float ux = (side == 0 ? dx : -dx) / len, uy = (side == 0 ? dy : -dy) / len;
    const PointList& eye = side == 0 ? eye1 : eye2;
    const Point2f centre = side == 0 ? c1 : c2;
    float lo = INFINITY, hi = -INFINITY, corner_v = 0;
    for (const Point2f& p : eye) {
      const float s = p.x * ux + p.y * uy;
      if (s < lo) lo = s, corner_v = -p.x * uy + p.y * ux;
      hi = std::max(hi, s);
    }
    const float width = hi - lo;
    if (!(width > 0.0f)) continue;
    const float centre_s = centre.x * ux + centre.y * uy;
    for (uint8_t i : kContour) {
      Point2f& p = out[i];
      const float s = p.x * ux + p.y * uy, v = -p.x * uy + p.y * ux;
      if (!(s < centre_s)) continue;  // the other side of the face
      const float band = std::fabs(v - corner_v) / width;
      const float share = std::clamp((kFadeBand - band) / (kFadeBand - kFullBand), 0.0f, 1.0f);
      const float move = share * (s - (lo - kClearance * width));
      if (move > 0.0f) p = {p.x - move * ux, p.y - move * uy};
    }
  }
  return out;
}

}  // namespace zv::optimal_group_photo::fast_fusion
