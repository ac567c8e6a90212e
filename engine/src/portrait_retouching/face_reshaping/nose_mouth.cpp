/*
 * Turns nose and mouth slider values into displacement fields, each covering only a rectangle
 * around the feature. Both field functions work alike: they derive a face-aligned pair of axes and
 * a size from the mesh, clip a padded rectangle to the image, and sum one shift per slider at each
 * pixel, scaled by soft weights. The sum is stored negated, because the field says where a pixel
 * samples from while the shifts say where content goes. Parsing masks are optional and widen or
 * damp the weights. The nose field is then damped near the eyes, lips and mouth, the mouth field
 * above the nose base.
 */
#include "portrait_retouching/face_reshaping/nose_mouth.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/face_reshaping/eye_protection.hpp"
#include "portrait_retouching/face_reshaping/geometry_helpers.hpp"

namespace zv::face_slimming {
namespace {

// Smoothstep with zero slope at 0 and 1. It holds only for t in 0..1, which is why callers clamp
// first: S(1.5) would be 2.25 * 0 = 0, not 1.
float S(float t) { return t * t * (3.0f - 2.0f * t); }
float c01(float t) { return std::clamp(t, 0.0f, 1.0f); }
float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
float len(Vec2 a) { return std::hypot(a.x, a.y); }

// Single-precision differences the fades divide by, as they come out in f32.
const float k025 = 1.2f - 0.95f;   // 0.25000006
const float k015 = 0.35f - 0.2f;   // 0.14999999
const float k030 = 1.08f - 0.78f;  // 0.30000007

// Right and bottom are inclusive, so the default of 0..-1 is empty. Check empty() before the
// sizes: a right edge further below left would wrap to a huge unsigned width.
struct PixelRect {
  int64_t left = 0, top = 0, right = -1, bottom = -1;
  std::size_t width() const { return std::size_t(right - left + 1); }
  std::size_t height() const { return std::size_t(bottom - top + 1); }
  bool empty() const { return right < left || bottom < top; }
};

// Starts inverted, so the first point taken sets all four edges.
struct Bounds {
  float x0 = std::numeric_limits<float>::max(), y0 = std::numeric_limits<float>::max();
  float x1 = -std::numeric_limits<float>::max(), y1 = -std::numeric_limits<float>::max();
  void take(Vec2 p) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
};

// Widened to 64 bits so that adding margins to a saturated value cannot overflow.
int64_t trunc_i(float v) { return to_i32_saturating(v); }

// The classes of `ids` present at image size, in order.
std::vector<const FloatMask*> present(const FaceParsingMasks* masks, std::initializer_list<std::uint64_t> ids,
                                      std::uint32_t W, std::uint32_t H) {
  std::vector<const FloatMask*> out;
  for (std::uint64_t id : ids)
    if (const FloatMask* m = parsing_class(masks, id, W, H)) out.push_back(m);
  return out;
}

// Takes row before column, and gives 0 for an empty list.
float max_at(const std::vector<const FloatMask*>& ms, std::size_t y, std::size_t x) {
  float v = 0.0f;
  for (const FloatMask* m : ms) v = std::max(v, m->at(y, x));
  return v;
}

// Needs a non-empty rectangle. The zero fill matters: the pixel loops skip negligible pixels and
// leave them as no movement.
FaceDisplacementField empty_field(const PixelRect& r) {
  FaceDisplacementField f;
  f.x0 = int32_t(r.left);
  f.y0 = int32_t(r.top);
  f.width = uint32_t(r.width());
  f.height = uint32_t(r.height());
  f.dx.assign(r.width() * r.height(), 0.0f);
  f.dy.assign(f.dx.size(), 0.0f);
  return f;
}

}  // namespace

std::optional<FaceDisplacementField> nose_reshape_field(std::uint32_t W, std::uint32_t H, std::span<const Vec2> mesh,
                                                        std::span<const Vec2> lm, const NoseValues& v,
                                                        const FaceParsingMasks* masks) {
  const float all[] = {v.size, v.height, v.lr, v.bridge, v.ala, v.tip};
  // A NaN fails the comparison too, so it does not count as a value to apply.
  if (std::none_of(std::begin(all), std::end(all), [](float x) { return std::fabs(x) >= 1e-6f; }))
    return std::nullopt;
  if (mesh.size() < kMeshPointCount || lm.size() < kLandmarkCount || W == 0 || H == 0) return std::nullopt;
  const Vec2 R = mesh[168], T = mesh[4], P = mesh[2];
  // The 4 px floors keep the divisions below finite when mesh points coincide; the axes are then
  // shorter than unit length.
  const float Ln = std::max(len(sub(T, R)), 4.0f), Lb = std::max(len(sub(P, R)), 4.0f);
  const Vec2 a{(T.x - R.x) / Ln, (T.y - R.y) / Ln}, b{(P.x - R.x) / Lb, (P.y - R.y) / Lb};
  // Unsigned distance of q from the line through R along a.
  auto side = [&](Vec2 q) { return std::fabs(a.y * (q.x - R.x) - a.x * (q.y - R.y)); };
  float wL = 0.0f, wR = 0.0f, msum = 0.0f;
  for (std::size_t i : {49, 102, 129}) wL = std::max(wL, side(mesh[i]));
  for (std::size_t i : {278, 331, 358}) wR = std::max(wR, side(mesh[i]));
  for (std::size_t i : {49, 102, 129, 278, 331, 358}) msum += dot(sub(mesh[i], R), b);
  // The two sides are measured apart and added, so a nose turned to one side still gets its full
  // width.
  const float Wn = std::max(wL + wR, 4.0f);
  // The mean position of the six side points along b, placed on the axis itself, so uneven sides
  // do not pull C off it.
  const Vec2 C{R.x + b.x * msum / 6.0f, R.y + b.y * msum / 6.0f};
  Bounds bb;
  for (std::size_t i : {1, 2, 4, 5, 6, 19, 49, 94, 102, 129, 168, 197, 248, 278, 331, 358}) bb.take(mesh[i]);
  // The margin grows with the nose: Wn = 55 gives ceil(16.5) + 8 = 25 px.
  const int64_t g = int64_t(std::ceil(0.3f * Wn)) + 8;
  PixelRect roi{std::max<int64_t>(trunc_i(bb.x0) - g, 0), std::max<int64_t>(trunc_i(bb.y0) - g, 0),
                std::min<int64_t>(trunc_i(bb.x1) + g, int64_t(W) - 1),
                std::min<int64_t>(trunc_i(bb.y1) + int64_t(std::ceil(0.15f * Lb)) + 8, int64_t(H) - 1)};
  // Happens when the padded box lies wholly outside the image, as clipping then leaves right <
  // left or bottom < top.
  if (roi.empty()) return std::nullopt;
  const std::size_t rw = roi.width(), rh = roi.height();
  // Perpendiculars to a and b. With b = (0, 1), an upright face, n is (1, 0) and points to image
  // right.
  const Vec2 p{a.y, -a.x}, n{b.y, -b.x};
  const float h = std::max(0.5f * Wn, 1.0f);

  // Stays zero without a nose class, and the geometric weight G then carries the field alone.
  FloatMask M(rh, rw);
  if (const FloatMask* nose = parsing_class(masks, 10, W, H)) {
    const FloatMaskView crop{nose->values.data() + roi.top * int64_t(W) + roi.left, rh, rw, std::ptrdiff_t(W), 1};
    M = gaussian_smooth(dilate_disc(crop, 3), 7);
  }
  // Peak shifts in pixels, as fractions of nose width or length so they scale with the face.
  // Height is negative: a positive value moves content against b, toward R.
  const float amp_size = 0.084f * Wn * v.size, amp_height = -0.056f * Lb * v.height, amp_lr = 0.088f * Wn * v.lr,
              amp_bridge = 0.065f * Wn * v.bridge, amp_ala = 0.11f * Wn * v.ala, amp_tip = 0.26f * Wn * v.tip;

  FaceDisplacementField f = empty_field(roi);
  for (std::size_t row = 0; row < rh; ++row) {
    const float ry = (float(row) + 0.5f) / float(rh);
    for (std::size_t col = 0; col < rw; ++col) {
      const Vec2 q{float(roi.left) + float(col) + 0.5f, float(roi.top) + float(row) + 0.5f};
      const Vec2 qr = sub(q, R);
      // s and u are signed distances across the two axes; vv runs along b, 0 at R and 1 at P.
      const float s = dot(qr, p), u = dot(qr, n), vv = dot(qr, b) / Lb, vc = std::clamp(vv, -0.1f, 1.2f);
      const Vec2 dc = sub(q, C), dt = sub(q, T);
      const float wp = dot(dc, p) / std::max(0.55f * Wn, 1.0f), wa = dot(dc, a) / std::max(0.3f * Lb, 1.0f);
      const float wide = std::exp(-0.5f * (wp * wp + wa * wa));
      const float np = dot(dt, p) / std::max(0.22f * Wn, 1.0f), na = dot(dt, a) / std::max(0.12f * Ln, 1.0f);
      const float narrow = std::exp(-0.5f * (np * np + na * na));
      // Geometric nose weight: full up to 0.6 Wn from the axis and gone at 0.85 Wn. Lengthwise it
      // rises over vv -0.18..0 and falls over 0.95..1.2.
      const float G = std::max((1.0f - S(c01(4.0f * (std::fabs(u) / Wn - 0.6f)))) *
                                   (1.0f - S(c01((vv - 0.95f) / k025))) * S(c01((vv + 0.18f) / 0.18f)),
                               0.0f);
      // The larger of the two wins, so the mask can extend the geometric region but never cut into
      // it.
      const float N = std::max(M.at(row, col), G);
      if (N < 0.0001f && wide < 0.0001f && narrow < 0.0001f) continue;
      float sx = 0.0f, sy = 0.0f;
      // s / h changes sign across the axis, so both sides move apart or together. The ramp in vc
      // holds content at R still.
      const float k_size = (s / h) * S(c01(vc / 0.18f)) * N * amp_size;
      sx += p.x * k_size, sy += p.y * k_size;
      const float k_height = S(c01(vc / 0.22f)) * N * amp_height;
      sx += b.x * k_height, sy += b.y * k_height;
      const float k_lr = N * amp_lr;
      sx += n.x * k_lr, sy += n.y * k_lr;
      // Limited to the ridge: full to 0.2 Wn from the axis, zero from 0.35 Wn.
      const float k_bridge = (u / h) * (1.0f - S(c01((std::fabs(u) / Wn - 0.2f) / k015))) * N * amp_bridge;
      sx += n.x * k_bridge, sy += n.y * k_bridge;
      // Weighted by the broad bell around C instead of N, so this shift is not bound to the mask
      // or G.
      const float k_ala = (u / h) * wide * amp_ala;
      sx += n.x * k_ala, sy += n.y * k_ala;
      // Scales about T along the image axes, not the nose axes. The clamp stops the push from
      // growing beyond 0.7 Wn.
      sx += std::clamp((q.x - T.x) / Wn, -0.7f, 0.7f) * narrow * amp_tip;
      sy += std::clamp((q.y - T.y) / Wn, -0.7f, 0.7f) * narrow * amp_tip;
      const float rx = (float(col) + 0.5f) / float(rw);
      // Fades the outer 6% on each side so the field has no step at its border. With rw = 100 the
      // first column has rx = 0.005 and a factor of about 0.02.
      const float F = S(c01(ry / 0.06f)) * S(c01((1.0f - ry) / 0.06f)) * S(c01(rx / 0.06f)) * S(c01((1.0f - rx) / 0.06f));
      f.dx[row * rw + col] = -F * sx;
      f.dy[row * rw + col] = -F * sy;
    }
  }
  // The planes are moved out, so f has none until the results are put back.
  DisplacementPlanes planes =
      protect_eyes({std::move(f.dx), std::move(f.dy)}, f.x0, f.y0, f.width, f.height, W, H, masks, lm);
  f.dx = std::move(planes.dx);
  f.dy = std::move(planes.dy);

  std::vector<float> weight(rw * rh, 1.0f);
  const auto lips = present(masks, {11, 12, 13}, W, H);
  if (!lips.empty()) {
    // Looks 5 px beyond the ROI so that lips just outside it still damp its edge after growing and
    // blurring.
    const int64_t gx0 = std::max<int64_t>(roi.left - 5, 0), gy0 = std::max<int64_t>(roi.top - 5, 0);
    const int64_t gx1 = std::min<int64_t>(roi.right + 5, int64_t(W) - 1);
    const int64_t gy1 = std::min<int64_t>(roi.bottom + 5, int64_t(H) - 1);
    FloatMask grown(std::size_t(gy1 - gy0 + 1), std::size_t(gx1 - gx0 + 1));
    bool any = false;
    for (int64_t y = gy0; y <= gy1; ++y)
      for (int64_t x = gx0; x <= gx1; ++x)
        for (const FloatMask* m : lips)
          if (m->at(std::size_t(y), std::size_t(x)) > 0.5f) {
            grown.at(std::size_t(y - gy0), std::size_t(x - gx0)) = 1.0f;
            any = true;
            break;
          }
    // Without a lip pixel nearby the weight stays 1 and both filters are skipped.
    if (any) {
      const FloatMask soft = gaussian_smooth(dilate_disc(grown, 8), 21);
      // Shifts ROI coordinates into those of grown, whose origin lies up to 5 px further out, less
      // at the image border.
      for (std::size_t row = 0; row < rh; ++row)
        for (std::size_t col = 0; col < rw; ++col)
          weight[row * rw + col] *=
              1.0f - soft.at(std::size_t(roi.top + int64_t(row) - gy0), std::size_t(roi.left + int64_t(col) - gx0));
    }
  }
  const float T0 = lm[80].y, Y = lm[71].y;
  // Fades the field out toward the mouth. With T0 = 200 and Y = 240 it starts at 210, is half at
  // 225 and zero from 240 down. Skipped when the points are level or inverted, as no span exists.
  if (Y > T0) {
    const float Tp = T0 + 0.25f * (Y - T0), span = std::max(Y - Tp, 1e-5f);
    for (std::size_t row = 0; row < rh; ++row) {
      const float y = float(roi.top) + float(row) + 0.5f;
      const float s = S(c01((y - Tp) / span));
      if (s > 1e-6f)
        for (std::size_t col = 0; col < rw; ++col) weight[row * rw + col] *= 1.0f - s;
    }
  }
  // begin and end are rows, so each worker scales whole rows and no two write the same element.
  parallel_rows(rh, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin * rw; k < end * rw; ++k) {
      f.dx[k] *= weight[k];
      f.dy[k] *= weight[k];
    }
  });
  return f;
}

std::optional<FaceDisplacementField> mouth_reshape_field(std::uint32_t W, std::uint32_t H,
                                                         std::span<const Vec2> mesh, const MouthValues& v,
                                                         const FaceParsingMasks* masks) {
  const float all[] = {v.size, v.width, v.ud, v.lr, v.tilt};
  if (std::none_of(std::begin(all), std::end(all), [](float x) { return std::fabs(x) >= 1e-6f; }))
    return std::nullopt;
  if (mesh.size() < kMeshPointCount || W == 0 || H == 0) return std::nullopt;
  const Vec2 R = mesh[168], P = mesh[2];
  const float Lb = std::max(len(sub(P, R)), 4.0f);
  const Vec2 b{(P.x - R.x) / Lb, (P.y - R.y) / Lb}, n{b.y, -b.x};
  const Vec2 M0{(mesh[61].x + mesh[291].x) * 0.5f, (mesh[61].y + mesh[291].y) * 0.5f};
  float emin = std::numeric_limits<float>::max(), emax = -emin;
  for (std::size_t i : {37, 39, 40, 61, 185, 267, 269, 270, 291, 314, 321, 375, 405, 146,
                        91, 181, 84, 78, 95, 88, 178, 87, 14, 317, 318, 324, 308}) {
    const float e = dot(sub(mesh[i], M0), n);
    emin = std::min(emin, e), emax = std::max(emax, e);
  }
  const float hw = std::max(emax - emin, 4.0f) * 0.5f;
  // Moves the midpoint to the centre of the measured extent: emin = -30 and emax = 34 give hw = 32
  // and a move of 2 px along n.
  const Vec2 Mc{M0.x + n.x * (emax + emin) / 2.0f, M0.y + n.y * (emax + emin) / 2.0f};
  float fmin = std::numeric_limits<float>::max(), fmax = -fmin;
  for (std::size_t i : {0, 13, 14, 17, 78, 80, 81, 82, 87, 88, 178, 191, 308, 312, 311, 310, 415}) {
    const float fv = dot(sub(mesh[i], M0), b);
    fmin = std::min(fmin, fv), fmax = std::max(fmax, fv);
  }
  // Half the lip height, at least 2 px, so t0 stays bounded when the lips are closed and the
  // extent is near zero.
  const float hh = std::max(std::max(fmax - fmin, 2.0f) * 0.5f, 2.0f);
  Bounds box;
  for (std::size_t i : {0,   13,  14,  17,  37,  39,  40,  61,  78,  80,  81,  82,  84,  87,
                        88,  91,  95,  146, 178, 181, 185, 191, 267, 269, 270, 291, 308, 310,
                        311, 312, 314, 317, 318, 321, 324, 375, 402, 405, 409, 415})
    box.take(mesh[i]);
  const auto lips = present(masks, {11, 12, 13}, W, H);
  // Lip pixels can only enlarge the box, so lips reaching past the mesh points still fall inside
  // the ROI.
  if (!lips.empty())
    for (std::size_t y = 0; y < H; ++y)
      for (std::size_t x = 0; x < W; ++x)
        if (max_at(lips, y, x) > 0.12f) box.take({float(x), float(y)});
  const float y17 = mesh[17].y, y152 = mesh[152].y;
  // Keeps the chin inside the box, since the downward fade must reach zero before the ROI ends.
  box.y1 = std::max({box.y1, y17 + 14.0f, y152});
  const int64_t mx = int64_t(std::ceil(0.4f * hw)) + 8, my = int64_t(std::ceil(0.55f * hh)) + 12;
  PixelRect roi{std::max<int64_t>(trunc_i(box.x0) - mx, 0), std::max<int64_t>(trunc_i(box.y0) - my, 0),
                std::min<int64_t>(trunc_i(box.x1) + mx, int64_t(W) - 1),
                std::min<int64_t>(trunc_i(box.y1) + my, int64_t(H) - 1)};
  if (roi.empty()) return std::nullopt;
  const std::size_t rw = roi.width(), rh = roi.height();
  const float L0 = y17 + 5.0f;
  const float chin = std::max(y17 + 14.0f, y152);
  // Lengths of the two fades below the lips. With y17 = 300 and y152 = 340, L0 is 305, s2 is 35
  // and s1 is 37.
  const float s1 = std::max(chin + 2.0f - L0, 1e-5f), s2 = std::max(chin - L0, 1e-5f);

  FloatMask Ls(rh, rw);
  if (!lips.empty()) {
    FloatMask m(rh, rw);
    for (std::size_t row = 0; row < rh; ++row)
      for (std::size_t col = 0; col < rw; ++col)
        m.at(row, col) = max_at(lips, std::size_t(roi.top) + row, std::size_t(roi.left) + col);
    Ls = gaussian_smooth(dilate_disc(m, 10), 11);
  }
  const float amp_size = 0.055f * hw * v.size, amp_width = 0.11f * hw * v.width, amp_ud = -0.0225f * Lb * v.ud,
              amp_lr = 0.1f * hw * v.lr, theta = 0.125f * v.tilt;
  const float cs = std::cos(theta), sn = std::sin(theta);
  // Height of the top fade in rows: 14% of the ROI but at least 12, capped at 38%. rh = 100 gives
  // 14, 50 gives 12 and 20 gives 7.6.
  const float k = std::max(std::min(std::max(0.14f * float(rh), 12.0f), 0.38f * float(rh)), 1e-5f);

  FaceDisplacementField f = empty_field(roi);
  for (std::size_t row = 0; row < rh; ++row) {
    const float y = float(roi.top) + float(row) + 0.5f;
    // Full down to L0, then falling to zero at the chin, so the chin and what lies below stay put.
    const float D = y <= L0 ? 1.0f : std::max(1.0f - S(c01((y - L0) / s2)), 0.0f);
    for (std::size_t col = 0; col < rw; ++col) {
      const float x = float(roi.left) + float(col) + 0.5f;
      const float d = std::fabs((x - Mc.x) * b.y - (y - Mc.y) * b.x) / std::max(1.35f * hw, 1.0f);
      // Depends on sideways distance alone: with hw = 40 it is full to about 42 px and gone at
      // about 58 px. Vertically D, E and the nose-base fade have to limit it.
      const float core = std::max(1.0f - S(c01((d - 0.78f) / k030)), 0.0f);
      const float below = y <= L0 ? 0.0f
                                  : (1.0f - S(c01((d - 0.82f) / 0.56f))) *
                                        std::max(1.0f - S(c01((y - L0) / s1)), 0.0f);
      const float w = std::max({below, Ls.at(row, col), core});
      if (w < 1e-6f) continue;
      const Vec2 d0{x - Mc.x, y - Mc.y};
      const float t0 = dot(d0, b) / hh, t1 = dot(d0, n) / hw;
      // Size scales about Mc along both axes, width along n only. The rotation has the identity
      // subtracted, so zero tilt adds nothing; a positive angle turns clockwise on screen.
      float sx = (t0 * b.x + t1 * n.x) * amp_size + n.x * t1 * amp_width + b.x * amp_ud + n.x * amp_lr +
                 ((cs - 1.0f) * d0.x - sn * d0.y);
      float sy = (t0 * b.y + t1 * n.y) * amp_size + n.y * t1 * amp_width + b.y * amp_ud + n.y * amp_lr +
                 (sn * d0.x + (cs - 1.0f) * d0.y);
      sx *= w;
      sy *= w;
      const float rx = (float(col) + 0.5f) / float(rw);
      // No term for the bottom edge: D is already zero from the chin down.
      const float E = S(c01(rx / 0.06f)) * S(c01((1.0f - rx) / 0.06f)) * S(std::min((float(row) + 0.5f) / k, 1.0f));
      f.dx[row * rw + col] = -E * D * sx;
      f.dy[row * rw + col] = -E * D * sy;
    }
  }
  // Fade out above the nose base.
  const float y0 = mesh[0].y, y2 = mesh[2].y;
  if (y0 > y2) {
    const float A = y0 - 0.12f * (y0 - y2), B = y2 + 0.55f * (y0 - y2);
    // The row where the field is back to full strength. For a gap y0 - y2 of 50 px it lies 44 px
    // below y2; for 20 px the 18 px minimum wins; for 10 px the cap leaves 9.
    const float end = std::min(std::max({A, B, y2 + 18.0f}), y0 - 1.0f);
    const float span = std::max(end - y2, 1e-5f);
    for (std::size_t row = 0; row < rh; ++row) {
      const float y = float(roi.top) + float(row) + 0.5f;
      // Applying S twice flattens both ends further. Rows at or above y2 get 0, rows from end down
      // get 1.
      const float g = S(S(c01((y - y2) / span)));
      if (1.0f - g > 1e-6f)
        for (std::size_t col = 0; col < rw; ++col) {
          f.dx[row * rw + col] *= g;
          f.dy[row * rw + col] *= g;
        }
    }
  }
  return f;
}

}  // namespace zv::face_slimming
