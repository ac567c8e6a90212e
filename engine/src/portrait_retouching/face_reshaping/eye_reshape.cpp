/*
 * Builds one field for both eyes. Each eye becomes a centre, a size, a scale, an angle and a
 * shift, all measured in the frame of the line between the eye centres. Per pixel the motions of
 * both eyes are weighted by Gaussians and added, faded to zero toward the box edge and stored with
 * the opposite sign.
 */
#include "portrait_retouching/face_reshaping/eye_reshape.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/face_reshaping/geometry_helpers.hpp"

namespace zv::face_slimming {
namespace {

struct Box {
  float x0, y0, x1, y1;
};

// Returns the bare box without minimum sizes, because it also sets the extent of the field; the
// floors are applied when an Eye is filled.
Box eye_box(std::span<const Vec2> lm, std::size_t first) {
  Box b{lm[first].x, lm[first].y, lm[first].x, lm[first].y};
  for (std::size_t i = first; i < first + 10; ++i) {
    b.x0 = std::min(b.x0, lm[i].x);
    b.x1 = std::max(b.x1, lm[i].x);
    b.y0 = std::min(b.y0, lm[i].y);
    b.y1 = std::max(b.y1, lm[i].y);
  }
  return b;
}

float gauss(float x, float y, Vec2 c, float sx, float sy) {
  const float ux = (x - c.x) / std::max(sx, 1.0f), uy = (y - c.y) / std::max(sy, 1.0f);
  const float g = std::exp(-0.5f * (ux * ux + uy * uy));
  // NaN counts as full weight. It needs its own test, since std::min would pass it on.
  return std::isnan(g) ? 1.0f : std::min(g, 1.0f);
}

// Smooth rise over the first 8 % of the box: t = 0.04 gives 0.5, and from 0.08 on the result is 1.
float ramp(float t) {
  const float c = std::clamp(t / 0.08f, 0.0f, 1.0f);
  return c * c * (3.0f - 2.0f * c);
}

// `scale` is the added share of size, so 0.18 means 18 % larger; `theta` is in radians and `t` is
// the shift in pixels.
struct Eye {
  Vec2 c;
  float w, h;  // box sizes with their floors
  float scale, theta;
  Vec2 t;
};

}  // namespace

std::optional<FaceDisplacementField> eye_reshape_field(std::uint32_t W, std::uint32_t H, std::span<const Vec2> lm,
                                                       const EyeValues& v, const FaceParsingMasks* masks) {
  const float all[] = {v.sizeLeft, v.sizeRight, v.distanceLeft, v.distanceRight,
                       v.tiltLeft, v.tiltRight, v.positionLeft, v.positionRight};
  // A NaN value fails this comparison and counts as unset here.
  if (std::none_of(std::begin(all), std::end(all), [](float x) { return std::fabs(x) >= 1e-6f; }))
    return std::nullopt;
  if (lm.size() < kLandmarkCount || W == 0 || H == 0) return std::nullopt;
  const EyeCentres centres = eye_centres(masks, W, H, lm);
  const Vec2 cL = centres.first, cR = centres.second;
  // The floor avoids a division by zero. With centres closer than 4 pixels, e is shorter than a
  // unit vector and the shifts shrink with it.
  const float D = std::max(std::hypot(cR.x - cL.x, cR.y - cL.y), 4.0f);
  const Vec2 e{(cR.x - cL.x) / D, (cR.y - cL.y) / D};
  // Perpendicular to the eye line: for e = (1, 0) it is (0, −1), which is up in the image, so
  // positive positions raise the eye.
  const Vec2 a{e.y, -e.x};
  const Box bl = eye_box(lm, 33), br = eye_box(lm, 87);
  // With D = 100, a distance value of 1 shifts this eye 6 pixels against e, and a position value
  // of 1 shifts it 5 pixels along a.
  const Eye L{cL,
              std::max(bl.x1 - bl.x0, 4.0f),
              std::max(bl.y1 - bl.y0, 2.0f),
              0.18f * v.sizeLeft,
              0.15f * v.tiltLeft,
              {v.positionLeft * 0.05f * D * a.x - v.distanceLeft * 0.06f * D * e.x,
               v.positionLeft * 0.05f * D * a.y - v.distanceLeft * 0.06f * D * e.y}};
  // Tilt and distance have the opposite sign to the other eye, so equal values turn the eyes as
  // mirror images and move them apart. Position keeps its sign, so both rise together.
  const Eye R{cR,
              std::max(br.x1 - br.x0, 4.0f),
              std::max(br.y1 - br.y0, 2.0f),
              0.18f * v.sizeRight,
              -0.15f * v.tiltRight,
              {v.positionRight * 0.05f * D * a.x + v.distanceRight * 0.06f * D * e.x,
               v.positionRight * 0.05f * D * a.y + v.distanceRight * 0.06f * D * e.y}};

  // Between 34 and 56 pixels; D = 100 gives 16 + 24 = 40.
  const float margin = std::round(std::clamp(0.1f * D + 6.0f, 10.0f, 32.0f)) + 24.0f;
  const int64_t left = std::max<int64_t>(0, to_i32_saturating(std::floor(std::min(bl.x0, br.x0) - margin)));
  const int64_t top = std::max<int64_t>(0, to_i32_saturating(std::floor(std::min(bl.y0, br.y0) - margin)));
  const int64_t right = std::min<int64_t>(int64_t(W) - 1, to_i32_saturating(std::ceil(std::max(bl.x1, br.x1) + margin)));
  const int64_t bottom =
      std::min<int64_t>(int64_t(H) - 1, to_i32_saturating(std::ceil(std::max(bl.y1, br.y1) + margin)));
  // Happens when the grown box lies wholly outside the image, as each side is clipped against one
  // border alone.
  if (right < left || bottom < top) return std::nullopt;
  const std::size_t rw = std::size_t(right - left + 1), rh = std::size_t(bottom - top + 1);

  FaceDisplacementField f;
  f.x0 = int32_t(left);
  f.y0 = int32_t(top);
  f.width = uint32_t(rw);
  f.height = uint32_t(rh);
  f.dx.assign(rw * rh, 0.0f);
  f.dy.assign(rw * rh, 0.0f);
  parallel_rows(rh, [&](std::size_t begin, std::size_t end) {
    for (std::size_t row = begin; row < end; ++row) {
      const float y = float(row) + float(top) + 0.5f;
      const float fv = (float(row) + 0.5f) / float(rh);
      for (std::size_t col = 0; col < rw; ++col) {
        const float x = float(col) + float(left) + 0.5f;
        float mx = 0.0f, my = 0.0f;
        bool reached = false;
        for (const Eye& eye : {L, R}) {
          const float wide = gauss(x, y, eye.c, 0.5f * eye.w, 1.2f * eye.h);
          // Testing the wide weight is enough: its spreads are larger than the narrow ones in both
          // directions, so the narrow weight can't exceed it.
          if (wide >= 1e-5f) reached = true;
          const float narrow = gauss(x, y, eye.c, 0.38f * eye.w, eye.h);
          const float qx = x - eye.c.x, qy = y - eye.c.y;
          const float cs = std::cos(eye.theta), sn = std::sin(eye.theta);
          // The shift uses the wide weight and so carries the surroundings along, while scaling
          // and turning stay closer to the eye. The bracket is the rotated offset minus the offset
          // itself, so an angle of 0 adds nothing.
          mx += wide * eye.t.x + narrow * (eye.scale * qx + (cs * qx - sn * qy - qx));
          my += wide * eye.t.y + narrow * (eye.scale * qy + (sn * qx + cs * qy - qy));
        }
        if (!reached) continue;
        const float fu = (float(col) + 0.5f) / float(rw);
        // Measured as a fraction of the box, so the field also fades where the image border
        // clipped it.
        const float F = ramp(fu) * ramp(1.0f - fu) * ramp(fv) * ramp(1.0f - fv);
        // Negated, so the field points against the motion: for an eye enlarged by 0.18, a pixel 10
        // to the right of the centre moves by 1.8 and stores −1.8, before the weights.
        f.dx[row * rw + col] = -F * mx;
        f.dy[row * rw + col] = -F * my;
      }
    }
  });
  return f;
}

}  // namespace zv::face_slimming
