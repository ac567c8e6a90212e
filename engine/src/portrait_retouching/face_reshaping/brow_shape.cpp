/*
 * Builds one displacement field that moves, tilts and arches both eyebrows, from eight values and
 * the parsing masks of classes 2 and 3. The distance between the eyes sets the scale of the shifts
 * and the arch, and the line between them sets the sideways direction. Each brow becomes a Brow
 * holding blurred weight masks, its axis, an outward direction and an arch profile, all over one
 * shared crop of the image. The pixel loop adds both brows' motions and stores the sum negated.
 * Without masks, enough landmarks or a usable brow there is no field.
 */
#include "portrait_retouching/face_reshaping/brow_shape.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "common/log/log.hpp"
#include "portrait_retouching/face_reshaping/geometry_helpers.hpp"
#include "portrait_retouching/face_reshaping/slimming_log.hpp"

namespace zv::face_slimming {
namespace {

std::string flag(bool b) { return b ? "true" : "false"; }

// region is the wider weight and carries the shifts; body is the tighter one and carries the
// rotation. Both are indexed relative to the crop, while axis and segment are in image pixels.
struct Brow {
  MaskAxis axis;
  FloatMask region, body;
  AxisSegment segment;
  Vec2 up;  // the perpendicular turned away from the paired eye
  BulgeProfile profile{};
  float along = 0, across = 0, theta = 0, arch = 0;  // amplitudes
};

// Linear interpolation in 64 samples over t = 0…1, with values outside held at the ends. The index
// stops at 62 so that i + 1 stays valid: t = 1 gives i = 62, f = 1 and thus the last sample.
float profile_at(const BulgeProfile& p, float t) {
  const float pos = std::clamp(t, 0.0f, 1.0f) * 63.0f;
  const std::size_t i = std::min<std::size_t>(std::size_t(pos), 62);
  const float f = pos - float(i);
  return p[i] + (p[i + 1] - p[i]) * f;
}

// 0 up to 0.15, 1 from 0.6 on, and 0.5 at 0.375; it keeps the arch out of the weak outer rim of
// the region.
float smoothstep01(float v) {
  const float t = std::clamp((v - 0.15f) / 0.45f, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace

std::optional<FaceDisplacementField> brow_shape_field(std::uint32_t W, std::uint32_t H,
                                                      std::span<const Vec2> lm, const BrowValues& v,
                                                      const FaceParsingMasks* masks) {
  const float all[] = {v.distanceLeft, v.distanceRight, v.tiltLeft,     v.tiltRight,
                       v.shapeLeft,    v.shapeRight,    v.positionLeft, v.positionRight};
  if (std::none_of(std::begin(all), std::end(all), [](float x) { return std::fabs(x) >= 1e-6f; }))
    return std::nullopt;
  log::warn(kLogTarget, "[brow_shape_dbg] entry: bs_l=" + std::to_string(v.shapeLeft) +
                            " bs_r=" + std::to_string(v.shapeRight) + " parsing_masks=" + flag(masks != nullptr));
  if (!masks) return std::nullopt;
  const auto c2 = masks->find(2), c3 = masks->find(3);
  log::warn(kLogTarget, "[brow_shape_dbg] LEFT_EYEBROW=" + flag(c2 != masks->end()) +
                            " RIGHT_EYEBROW=" + flag(c3 != masks->end()));
  if (c2 == masks->end() || c3 == masks->end()) return std::nullopt;
  const auto axis3 = mask_principal_axis(c3->second);
  if (!axis3) return std::nullopt;
  log::warn(kLogTarget, "[brow_shape_dbg] left_geom ok, lm_count=" + std::to_string(lm.size()));
  const auto axis2 = mask_principal_axis(c2->second);
  if (!axis2) return std::nullopt;

  const FloatMask* m2 = parsing_class(masks, 2, W, H);
  const FloatMask* m3 = parsing_class(masks, 3, W, H);
  if (!m2 || !m3 || W == 0 || H == 0 || lm.size() < kLandmarkCount) return std::nullopt;
  const EyeCentres eyes = eye_centres(masks, W, H, lm);
  const Vec2 E1 = eyes.first, E2 = eyes.second;
  // The floor of 4 pixels keeps the division below defined when the eye centres coincide; u is
  // then zero and the sideways shift vanishes. For eyes 120 pixels apart, pad is 18 and r is
  // ceil(9.6) + 6 = 16.
  const float Cb = std::max(std::hypot(E2.x - E1.x, E2.y - E1.y), 4.0f);
  const Vec2 u{(E2.x - E1.x) / Cb, (E2.y - E1.y) / Cb};
  const float pad = std::ceil(std::min(std::max(0.15f * Cb, 10.0f), 28.0f));
  const int64_t r = std::clamp<int64_t>(int64_t(std::ceil(0.08f * Cb)) + 6, 10, 28);

  // Box of the brow pixels, joined with the landmark squares.
  int64_t bx0 = W, by0 = H, bx1 = -1, by1 = -1;
  for (std::size_t y = 0; y < H; ++y)
    for (std::size_t x = 0; x < W; ++x)
      if (m2->at(y, x) > 0.03f || m3->at(y, x) > 0.03f) {
        bx0 = std::min<int64_t>(bx0, x), bx1 = std::max<int64_t>(bx1, x);
        by0 = std::min<int64_t>(by0, y), by1 = std::max<int64_t>(by1, y);
      }
  // Must come before the landmarks are joined, as these would turn the empty start box into a
  // valid one even with no brow pixel above 0.03.
  if (bx1 < bx0 || by1 < by0) return std::nullopt;
  auto join = [&](std::size_t i) {
    const Vec2 p = lm[i];
    if (std::isnan(p.x) || std::isnan(p.y)) return;
    bx0 = std::min<int64_t>(bx0, to_i32_saturating(std::floor(p.x - pad)));
    bx1 = std::max<int64_t>(bx1, to_i32_saturating(std::ceil(p.x + pad)));
    by0 = std::min<int64_t>(by0, to_i32_saturating(std::floor(p.y - pad)));
    by1 = std::max<int64_t>(by1, to_i32_saturating(std::ceil(p.y + pad)));
  };
  for (std::size_t i = 43; i <= 51; ++i) join(i);
  for (std::size_t i = 97; i <= 105; ++i) join(i);
  auto clampx = [&](int64_t x) { return std::clamp<int64_t>(x, 0, int64_t(W) - 1); };
  auto clampy = [&](int64_t y) { return std::clamp<int64_t>(y, 0, int64_t(H) - 1); };
  // The margin gives the widened and blurred weights room to run out inside the field. Sideways it
  // includes r, since the region mask is widened by r along the rows.
  const int64_t x0 = clampx(clampx(bx0) - r - 28), x1 = clampx(clampx(bx1) + r + 28);
  const int64_t y0 = clampy(clampy(by0) - 31), y1 = clampy(clampy(by1) + 31);
  const std::size_t rw = std::size_t(x1 - x0 + 1), rh = std::size_t(y1 - y0 + 1);

  auto crop = [&](const FloatMask& m) {
    // A view into the mask's own storage, not a copy: it starts at (x0, y0) and steps a full image
    // width per row.
    return FloatMaskView{m.values.data() + y0 * int64_t(W) + x0, rh, rw, std::ptrdiff_t(W), 1};
  };
  // Class 3 pairs with the first eye (class 5, landmarks 33 … 42) and the
  // Left values, as the eye values do; class 2 with the second eye (class 4)
  // and the Right values.
  auto build = [&](const FloatMask& m, const MaskAxis& ax, Vec2 eye, float along, float across, float theta,
                   float arch) {
    Brow b;
    b.axis = ax;
    const FloatMaskView c = crop(m);
    b.region = gaussian_smooth(dilate_disc(dilate_rows(c, uint32_t(r)), 5), 41);
    b.body = gaussian_smooth(dilate_disc(c, 8), 21);
    b.segment = mask_extent_along_axis(c, int32_t(x0), int32_t(y0), ax.cx, ax.cy, ax.ax, ax.ay, ax.spread);
    b.up = {ax.px, ax.py};
    // Image y grows downwards. For an eye 30 pixels below the brow and a perpendicular of (0, 1),
    // the product is 30, so up becomes (0, −1).
    if (b.up.x * (eye.x - ax.cx) + b.up.y * (eye.y - ax.cy) > 0.0f) b.up = {-b.up.x, -b.up.y};
    b.profile = bulge_profile(c, int32_t(x0), int32_t(y0), b.segment.start_x, b.segment.start_y, ax.ax, ax.ay,
                              b.up.x, b.up.y, b.segment.length);
    b.along = along;
    b.across = across;
    b.theta = theta;
    b.arch = arch;
    return b;
  };
  // u points from the first eye to the second, so the opposite signs make a positive distance
  // value spread the brows and tilt them as mirror images. Position and arch need no sign change
  // because each brow's up already points away from its eye. With Cb = 120, a value of 1 means 7.2
  // pixels sideways, 4.8 outwards, 5.76 of arch amplitude, or 0.16 radians of tilt.
  const Brow first = build(*m3, *axis3, E1, -0.06f * Cb * v.distanceLeft, 0.04f * Cb * v.positionLeft,
                           0.16f * v.tiltLeft, 0.048f * Cb * v.shapeLeft);
  const Brow second = build(*m2, *axis2, E2, 0.06f * Cb * v.distanceRight, 0.04f * Cb * v.positionRight,
                            -0.16f * v.tiltRight, 0.048f * Cb * v.shapeRight);

  FaceDisplacementField f;
  f.x0 = int32_t(x0);
  f.y0 = int32_t(y0);
  f.width = uint32_t(rw);
  f.height = uint32_t(rh);
  f.dx.assign(rw * rh, 0.0f);
  f.dy.assign(rw * rh, 0.0f);
  for (std::size_t row = 0; row < rh; ++row)
    for (std::size_t col = 0; col < rw; ++col) {
      const float reg1 = std::min(first.region.at(row, col), 1.0f), reg2 = std::min(second.region.at(row, col), 1.0f);
      if (reg1 < 1e-5f && reg2 < 1e-5f) continue;
      const Vec2 p{float(col) + float(x0) + 0.5f, float(row) + float(y0) + 0.5f};
      float mx = 0.0f, my = 0.0f;
      for (const auto& [b, reg] : {std::pair<const Brow&, float>{first, reg1}, {second, reg2}}) {
        mx += reg * (b.along * u.x + b.across * b.up.x);
        my += reg * (b.along * u.y + b.across * b.up.y);
        const float body = std::min(b.body.at(row, col), 1.0f);
        const float qx = p.x - b.axis.cx, qy = p.y - b.axis.cy;
        const float cs = std::cos(b.theta), sn = std::sin(b.theta);
        // Rotated offset minus the offset itself, about the brow's centre, so theta = 0 adds
        // nothing.
        mx += body * (cs * qx - sn * qy - qx);
        my += body * (sn * qx + cs * qy - qy);
        const float t = ((p.x - b.segment.start_x) * b.axis.ax + (p.y - b.segment.start_y) * b.axis.ay) /
                        b.segment.length;
        const float a = b.arch * profile_at(b.profile, t) * smoothstep01(reg);
        mx += b.up.x * a;
        my += b.up.y * a;
      }
      // mx and my are the motion wanted for the brow; the field holds its opposite, the offset to
      // where a pixel is read from.
      f.dx[row * rw + col] = -mx;
      f.dy[row * rw + col] = -my;
    }
  if (std::fabs(v.shapeLeft) > 1e-4f || std::fabs(v.shapeRight) > 1e-4f) {
    const auto [lo, hi] = std::minmax_element(f.dy.begin(), f.dy.end());
    std::ostringstream s;
    // lb and lny_up come from the second brow, which uses the Right values; rb and rny_up come
    // from the first, which uses the Left ones.
    s << "[brow_shape_dbg] dy=[" << *lo << "," << *hi << "] lb=" << second.segment.length
      << " rb=" << first.segment.length << " lny_up=" << second.up.y << " rny_up=" << first.up.y
      << " scale=" << 0.048f * Cb << " roi=" << rw << "x" << rh;
    log::warn(kLogTarget, s.str());
  }
  return f;
}

}  // namespace zv::face_slimming
