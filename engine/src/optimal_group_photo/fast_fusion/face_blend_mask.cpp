#include "optimal_group_photo/fast_fusion/face_blend_mask.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "optimal_group_photo/fast_fusion/contour_clearance.hpp"
#include "optimal_group_photo/fast_fusion/feature_masks.hpp"
#include "optimal_group_photo/fast_fusion/landmark_groups.hpp"
#include "optimal_group_photo/fast_fusion/plane_fill.hpp"
#include "optimal_group_photo/fast_fusion/plane_filters.hpp"

namespace zv::optimal_group_photo::fast_fusion {

namespace {

constexpr float kFeatherRamp = 16.0f;

uint8_t feather_value(uint32_t x, uint32_t y) {
  const float fx = float(x), fy = float(y), side = float(kFrameSide);
  const bool corner_x = fx < kFeatherRamp || fx > side - kFeatherRamp;
  const bool corner_y = fy < kFeatherRamp || fy > side - kFeatherRamp;
  float d;
  if (corner_x && corner_y) {
    const float ox = fx < kFeatherRamp ? kFeatherRamp : side - kFeatherRamp;
    const float oy = fy < kFeatherRamp ? kFeatherRamp : side - kFeatherRamp;
    d = kFeatherRamp - std::hypot(fx - ox, fy - oy);
  } else {
    d = std::min({fx, fy, side - fx, side - fy});
  }
  return uint8_t(std::floor(255.0f * std::clamp(d, 0.0f, kFeatherRamp) / kFeatherRamp));
}

std::vector<uint8_t> build_feather_template() {
  std::vector<uint8_t> grey(kPlaneSize);
  for (uint32_t y = 0; y < kFrameSide; ++y)
    for (uint32_t x = 0; x < kFrameSide; ++x) grey[std::size_t(y) * kFrameSide + x] = feather_value(x, y);
  return grey;
}

Plane512 base_weight(const Landmarks106& target, const Plane512& region) {
  if (!std::any_of(region.values().begin(), region.values().end(), [](float v) { return v > 0.5f; }))
    return Plane512(1.0f);
  Plane512 features;
  facial_feature_mask(features, target);
  Plane512 joined = erode_512(region, 14);
  for (std::size_t i = 0; i < kPlaneSize; ++i) joined[i] = std::max(joined[i], features[i]);
  return box_blur_512(joined, 22);
}

// Eyes with their lids, brows and mouth at full weight, fading only
// outside them: the face's eroded and blurred region put the edge of the
// blend across an eye near the contour (a turned head), and the target's
// shut lid showed through at its corner.
// A group of landmarks scaled about its mean by sx across and sy up and down.
PointList grown(const Landmarks106& target, std::span<const uint8_t> group, float sx, float sy) {
  PointList p = select_landmarks(target, group);
  Point2f c{0, 0};
  for (const Point2f& q : p) c.x += q.x / float(p.size()), c.y += q.y / float(p.size());
  for (Point2f& q : p) q = {c.x + (q.x - c.x) * sx, c.y + (q.y - c.y) * sy};
  return p;
}

// Both eyes with their lids and a margin past every corner: a lens along
// the line of the eyes through its corners, a quarter of the eye's width
// past the inner corner and 0.15 past the outer, at least 0.45 of the
// wider eye's width above and below (a shut eye's points give no height,
// and turning narrows the far eye, not its lids), whole to its rim. A hull
// at the eye's own points left a shut lid at a turned face's far corner.
Plane512 eyes_lids_and_margin(const Landmarks106& target) {
  struct Span {
    float lo = INFINITY, hi = -INFINITY, lo_v = 0, hi_v = 0, reach = 0;
  };
  const PointList e1 = select_landmarks(target, kEye1), e2 = select_landmarks(target, kEye2);
  const Point2f c1 = mean_point(e1), c2 = mean_point(e2);
  const float len = std::hypot(c2.x - c1.x, c2.y - c1.y);
  const float ux = len >= 1.0f ? (c2.x - c1.x) / len : 1.0f, uy = len >= 1.0f ? (c2.y - c1.y) / len : 0.0f;
  std::array<Span, 2> spans;
  for (int e = 0; e < 2; ++e) {
    Span& sp = spans[std::size_t(e)];
    for (const Point2f& p : e == 0 ? e1 : e2) {
      const float s = p.x * ux + p.y * uy, v = -p.x * uy + p.y * ux;
      if (s < sp.lo) sp.lo = s, sp.lo_v = v;
      if (s > sp.hi) sp.hi = s, sp.hi_v = v;
    }
    const float mid_v = (sp.lo_v + sp.hi_v) / 2;
    for (const Point2f& p : e == 0 ? e1 : e2) sp.reach = std::max(sp.reach, std::fabs(-p.x * uy + p.y * ux - mid_v));
  }
  const float wider = std::max(spans[0].hi - spans[0].lo, spans[1].hi - spans[1].lo);
  Plane512 eyes;
  for (int e = 0; e < 2; ++e) {
    const Span& sp = spans[std::size_t(e)];
    const float width = sp.hi - sp.lo;
    if (!(width > 0.0f)) continue;
    const float ms = (sp.lo + sp.hi) / 2, mv = (sp.lo_v + sp.hi_v) / 2;
    // Less past the outer corner: a far eye's lies by the contour.
    const float inner = 0.75f * width, outer = 0.65f * width;
    const float b = std::max(1.5f * sp.reach, 0.45f * wider);
    PointList rim;
    // Low at the corners: an ellipse's tall rim crossed the hair beside a far eye.
    for (int k = 0; k <= 32; ++k) {
      const float c = 2.0f * float(k % 17) / 16.0f - 1.0f;
      const float a = (c < 0) == (e == 0) ? outer : inner;
      const float s = ms + a * (k <= 16 ? c : -c), v = mv + (k <= 16 ? -b : b) * std::max(1 - c * c, 0.08f);
      rim.push_back({s * ux - v * uy, s * uy + v * ux});
    }
    fill_convex_hull(eyes, rim);
  }
  return box_blur_512(dilate_512(eyes, 6), 6);
}

// Both eyes from corner to corner with their lids.
Plane512 eyes_and_lids(const Landmarks106& target) {
  Plane512 eyes;
  for (const auto& eye : {std::span<const uint8_t>(kEye1), std::span<const uint8_t>(kEye2)})
    fill_convex_hull(eyes, grown(target, eye, 1.1f, 3.0f));
  return box_blur_512(dilate_512(eyes, 4), 2);  // whole to the corners' tips
}

Plane512 whole_features(const Landmarks106& target) {
  const auto grown = [&](std::span<const uint8_t> group, float sx, float sy) {
    return fast_fusion::grown(target, group, sx, sy);
  };
  Plane512 features;
  for (const auto& eye : {std::span<const uint8_t>(kEye1), std::span<const uint8_t>(kEye2)})
    fill_convex_hull(features, grown(eye, 1.25f, 3.0f));
  for (const auto& brow : {std::span<const uint8_t>(kBrow1), std::span<const uint8_t>(kBrow2)})
    fill_convex_hull(features, grown(brow, 1.2f, 1.6f));
  fill_convex_hull(features, grown(kMouth, 1.15f, 1.4f));
  return box_blur_512(dilate_512(features, 8), 8);
}

}  // namespace

const std::vector<uint8_t>& feather_template() {
  static const std::vector<uint8_t> grey = build_feather_template();
  return grey;
}

float blend_smoothstep(float w) {
  w = w > 0.0f ? std::min(w, 1.0f) : 0.0f;
  return w * w * (3.0f - 2.0f * w);
}

FaceBlendMask face_blend_mask(const Landmarks106& target, const std::optional<Plane512>& override_mask) {
  Plane512 w;
  if (override_mask) {
    w = *override_mask;
  } else {
    // The region the warp fills with the donor's face, far eye included.
    const Plane512 region = face_region_mask(contour_clear_of_eyes(target));
    const Plane512 base = base_weight(target, region);
    const std::vector<uint8_t>& feather = feather_template();
    for (std::size_t i = 0; i < kPlaneSize; ++i)
      w[i] = std::clamp(float(feather[i]) / 255.0f * base[i], 0.0f, 1.0f);
    w = box_blur_512(dilate_512(w, 10), 12);
    const Plane512 g = box_blur_512(region, 8);
    for (std::size_t i = 0; i < kPlaneSize; ++i) w[i] *= region[i] >= 0.5f ? std::clamp(g[i], 0.0f, 1.0f) : 0.0f;
    // Inside the face region only: on a turned head an eye's outer corner
    // lies near the contour, and past it the donor's crop holds what stood
    // beside the donor's face.
    const Plane512 kept = whole_features(target);
    // The eyes themselves always: a far eye's corner may lie past the
    // region. Their margin only within it: past it the donor's skin met
    // the target's hair in a bright rim.
    Plane512 inside = box_blur_512(erode_512(region, 2), 3);
    Plane512 eyes = eyes_lids_and_margin(target);
    const Plane512 own = eyes_and_lids(target), near_region = box_blur_512(dilate_512(region, 2), 2);
    for (std::size_t i = 0; i < kPlaneSize; ++i) {
      eyes[i] = std::max(own[i], eyes[i] * near_region[i]);
      inside[i] = std::max(inside[i], eyes[i]);
    }
    for (std::size_t i = 0; i < kPlaneSize; ++i)
      w[i] = std::max({w[i], kept[i] * std::min(inside[i], float(feather[i]) / 255.0f),
                       eyes[i] * float(feather[i]) / 255.0f});
  }
  FaceBlendMask out{Plane512(), Rgb8Image{kFrameSide, kFrameSide, std::vector<uint8_t>(kPlaneSize * 3)}};
  for (std::size_t i = 0; i < kPlaneSize; ++i) {
    const float v = blend_smoothstep(w[i]);
    out.weights[i] = v;
    const uint8_t b = uint8_t(std::clamp(std::round(255.0f * v), 0.0f, 255.0f));
    out.preview.data[i * 3] = out.preview.data[i * 3 + 1] = out.preview.data[i * 3 + 2] = b;
  }
  return out;
}

}  // namespace zv::optimal_group_photo::fast_fusion
