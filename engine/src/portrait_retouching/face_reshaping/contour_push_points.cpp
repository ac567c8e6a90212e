/*
 * Turns the contour values into one flat list of push points, in six sections that append to the
 * same vector in a fixed order. Each section scales its own value, skips it inside a small dead
 * zone, picks a direction per landmark and hands both to the emitter. The face measures are shared
 * by all sections: the unit scales strengths, the push radius scales radii, and the axis and
 * centre give directions. The skin contour enters through slimming_weight alone.
 */
#include "portrait_retouching/face_reshaping/contour_push_points.hpp"

#include <algorithm>
#include <cmath>

#include "portrait_retouching/face_reshaping/geometry_helpers.hpp"

namespace zv::face_slimming {
namespace {

// Non-owning views of the tables below. The three spans run in parallel, so index k must be valid
// in each; `side` is the ordered outline on which the normal of a landmark is looked up.
struct Run {
  std::span<const std::size_t> landmarks;
  std::span<const float> weights;
  std::span<const float> radii;
  const std::array<std::size_t, 17>* side;
};

constexpr std::array<std::size_t, 8> kSlimUpper1 = {9, 10, 11, 12, 13, 14, 15, 16};
constexpr std::array<std::size_t, 8> kSlimUpper2 = {25, 26, 27, 28, 29, 30, 31, 32};
constexpr std::array<float, 8> kUpperW = {0.5f, 0.7f, 0.9f, 1.0f, 1.0f, 0.9f, 0.7f, 0.5f};
constexpr std::array<float, 8> kUpperF = {0.8f, 0.9f, 1, 1, 1, 1, 0.9f, 0.8f};
// Index 2 follows 16 because that is the order along kContourSideOne. The first four entries also
// stand in kSlimUpper1, so slimming pushes landmarks 13 to 16 twice, with two sets of weights.
constexpr std::array<std::size_t, 10> kLower1 = {13, 14, 15, 16, 2, 3, 4, 5, 6, 7};
constexpr std::array<std::size_t, 10> kLower2 = {29, 30, 31, 32, 18, 19, 20, 21, 22, 23};
constexpr std::array<float, 10> kLowerW = {0.2f, 0.4f, 0.7f, 1.0f, 1.2f, 1.2f, 1.0f, 0.7f, 0.4f, 0.2f};
constexpr std::array<float, 10> kLowerF = {0.8f, 0.9f, 1, 1, 1, 1, 1, 1, 0.9f, 0.8f};
constexpr std::array<std::size_t, 4> kCheek1 = {11, 12, 13, 14};
constexpr std::array<std::size_t, 4> kCheek2 = {27, 28, 29, 30};
constexpr std::array<float, 4> kCheekW = {0.7f, 1, 1, 0.7f};
constexpr std::array<float, 4> kCheekF = {0.9f, 1, 1, 0.9f};

// Holds a reference to the caller's vector, so it must not outlive it.
struct Emitter {
  std::vector<PushPt>& out;
  float shift;
  // Centre p − S·D, direction D for a positive magnitude and −D otherwise.
  void emit(Vec2 p, Vec2 d, float m, float radius) const {
    // Strength is stored as a magnitude, so the sign of m has to go into the direction.
    const Vec2 dir = m > 0.0f ? d : Vec2{-d.x, -d.y};
    // The centre uses the unflipped d, so it doesn't depend on the sign of m. With p = (100, 50),
    // d = (1, 0), shift 4 and m = −2, the centre is (96, 50), the strength 2 and the direction
    // (−1, 0). Sections 4 to 6 flip d themselves and pass a magnitude, which moves the centre to
    // the other side as well.
    out.push_back({p.x - shift * d.x, p.y - shift * d.y, radius, std::fabs(m), dir.x, dir.y});
  }
};

// Returns between half of w and w. The distance is to the nearest contour point, not to a segment
// between points, so a sparse contour makes it larger.
float slimming_weight(Vec2 p, float w, const FaceMeasures& fm, const std::vector<Vec2>* contour) {
  if (!contour || contour->empty()) return w * 0.5f;
  float best = std::numeric_limits<float>::infinity();
  Vec2 q = (*contour)[0];
  for (const Vec2& c : *contour) {
    const float d = std::hypot(c.x - p.x, c.y - p.y);
    if (d < best) {
      best = d;
      q = c;
    }
  }
  // Outward is judged on x alone: the nearest point must lie farther from the centre's x, on the
  // landmark's own side. A point with equal x counts as inward and leaves half the weight.
  const bool outward = (fm.centre.x > p.x && q.x < p.x) || (fm.centre.x <= p.x && q.x > p.x);
  const float d = outward ? best : -best;
  if (d <= 0.0f) return w * 0.5f;
  // Half a tolerance outside gives 0.75 of the weight, so w = 0.8 becomes 0.6; from one full
  // tolerance on, w is returned whole.
  return w * (0.5f + 0.5f * std::clamp(d / fm.tolerance, 0.0f, 1.0f));
}

}  // namespace

std::vector<PushPt> contour_push_points(std::span<const Vec2> lm, const FaceMeasures& fm,
                                        const std::vector<Vec2>* skin_contour, const ContourValues& v) {
  std::vector<PushPt> out;
  // The tables and loops below index landmarks directly, so another count gives an empty list.
  if (lm.size() != kLandmarkCount) return out;
  const Emitter e{out, fm.shift};
  const float R = fm.push_radius, U = fm.unit;
  auto normal = [&](const Run& run, std::size_t i) {
    return contour_normal_toward(lm, std::span<const std::size_t, 17>(*run.side), i, fm.centre.x, fm.centre.y);
  };

  // 1. Face slimming: positive values move the contour inward.
  const float s = 0.6f * v.faceSlimmingDegree;
  // The test is on the scaled value, so a degree of 0.001 becomes 0.0006 and emits nothing.
  // Negative degrees are ignored here, whereas the other values work in both directions.
  if (s > 0.0f && s >= 0.001f) {
    const Run runs[] = {{kSlimUpper1, kUpperW, kUpperF, &kContourSideOne},
                        {kSlimUpper2, kUpperW, kUpperF, &kContourSideTwo},
                        {kLower1, kLowerW, kLowerF, &kContourSideOne},
                        {kLower2, kLowerW, kLowerF, &kContourSideTwo}};
    for (const Run& run : runs)
      for (std::size_t k = 0; k < run.landmarks.size(); ++k) {
        const std::size_t i = run.landmarks[k];
        const float w = slimming_weight(lm[i], run.weights[k], fm, skin_contour);
        e.emit(lm[i], normal(run, i), w * U * s, run.radii[k] * R);
      }
  }

  // 2. Cheekbones and jawline: a positive app value moves that outline outward.
  const std::pair<float, Run> sides[] = {
      {-0.3f * v.cheekboneLeft, {kCheek1, kCheekW, kCheekF, &kContourSideOne}},
      {-0.3f * v.cheekboneRight, {kCheek2, kCheekW, kCheekF, &kContourSideTwo}},
      {-0.3f * v.jawlineLeft, {kLower1, kLowerW, kLowerF, &kContourSideOne}},
      {-0.3f * v.jawlineRight, {kLower2, kLowerW, kLowerF, &kContourSideTwo}},
  };
  // The factor is negative because the normals point inward: cheekboneLeft = 1 gives −0.3, and the
  // emitter turns the push outward.
  for (const auto& [value, run] : sides) {
    // Written as a negated comparison so that NaN is skipped too.
    if (!(std::fabs(value) > 0.001f)) continue;
    for (std::size_t k = 0; k < run.landmarks.size(); ++k) {
      const std::size_t i = run.landmarks[k];
      e.emit(lm[i], normal(run, i), U * run.weights[k] * value, run.radii[k] * R);
    }
  }

  const Vec2 A = fm.axis, C = fm.centre, M = fm.eye_mid;
  // 3. Face width: pushes across the face axis.
  const float vw = -0.5f * v.faceWidthAdjust;
  if (std::fabs(vw) > 0.001f) {
    for (std::size_t i = 0; i <= 32; ++i) {
      const Vec2 p = lm[i];
      // Signed offset from the face axis through the centre; its sign tells the side. With A = (0,
      // −1), C.x = 200 and p.x = 150 it is 50, and d becomes (1, 0), toward the axis. A positive
      // width value makes vw negative, which turns that push outward.
      const float sigma = (C.y - p.y) * A.x - (C.x - p.x) * A.y;
      // On the axis itself no side is nearer: a push there would shift the
      // chin sideways instead of widening the face.
      if (sigma == 0.0f) continue;
      const Vec2 d = sigma >= 0.0f ? Vec2{-A.y, A.x} : Vec2{A.y, -A.x};
      // Weakens the push with distance from the axis, by 30 % at most: at a tenth of the half
      // width the factor is 0.9, from three tenths on it stays 0.7.
      const float t = std::min(std::fabs(sigma) / fm.half_width, 0.3f);
      e.emit(p, d, U * (1.0f - t) * vw, 1.2f * R);
    }
  }

  // 4. Face length: the lower face toward the eyes, more the lower the point.
  const float vl = 0.25f * v.faceShortAdjust;
  if (std::fabs(vl) > 0.001f) {
    const Vec2 d = vl > 0.0f ? A : Vec2{-A.x, -A.y};
    std::vector<std::size_t> list;
    for (std::size_t i = 1; i <= 32; ++i) list.push_back(i);
    for (std::size_t i = 49; i <= 59; ++i) list.push_back(i);
    for (std::size_t i = 80; i <= 84; ++i) list.push_back(i);
    for (std::size_t i = 96; i <= 104; ++i) list.push_back(i);
    list.push_back(0);
    for (std::size_t i : list) {
      const Vec2 p = lm[i];
      // The axis points toward the eyes, so the negated projection grows downward from the eye
      // midpoint. Skipping zero and below also keeps a negative base out of the fractional power.
      const float depth = -((p.x - M.x) * A.x + (p.y - M.y) * A.y);
      if (depth <= 0.0f) continue;
      const float q = std::min(depth / fm.axis_length, 1.0f);
      // The power 1.5 holds back points near the eyes: a quarter of the axis length down gives
      // 0.125 of the full strength.
      e.emit(p, d, U * std::pow(q, 1.5f) * std::fabs(vl), 1.2f * R);
    }
  }

  // 5. Chin length: positive moves the chin away from the eyes.
  const float vc = 0.25f * v.chinLengthAdjust;
  if (std::fabs(vc) > 0.001f) {
    // The sign test is the reverse of the one for face length, since a positive value lengthens
    // here and shortens there.
    const Vec2 d = vc < 0.0f ? A : Vec2{-A.x, -A.y};
    constexpr std::array<std::size_t, 7> kChin = {6, 7, 8, 0, 24, 23, 22};
    constexpr std::array<float, 7> kChinW = {0.7f, 0.9f, 1.0f, 1.0f, 1.0f, 0.9f, 0.7f};
    for (std::size_t k = 0; k < kChin.size(); ++k) e.emit(lm[kChin[k]], d, U * kChinW[k] * 2.0f * std::fabs(vc), R);
  }

  // 6. Pointed chin: the lower jaw drawn toward the chin point.
  constexpr std::array<float, 5> kPointW = {0.3f, 0.6f, 0.9f, 1.0f, 0.5f};
  // Each list runs down the jaw toward landmark 0 in step with kPointW: the strongest pull is on
  // the fourth point (7 or 23), and the one next to the chin point gets half.
  const std::pair<float, std::array<std::size_t, 5>> points[] = {{0.3f * v.pointedChinLeft, {4, 5, 6, 7, 8}},
                                                                  {0.3f * v.pointedChinRight, {20, 21, 22, 23, 24}}};
  for (const auto& [value, idx] : points) {
    if (!(std::fabs(value) > 0.001f)) continue;
    for (std::size_t k = 0; k < idx.size(); ++k) {
      const Vec2 p = lm[idx[k]];
      const float kx = lm[0].x - p.x, ky = lm[0].y - p.y;
      // The small addend avoids a division by zero; a point lying on the chin point gets a zero
      // direction.
      const float len = std::hypot(kx, ky) + 1e-8f;
      const Vec2 d = value > 0.0f ? Vec2{kx / len, ky / len} : Vec2{-kx / len, -ky / len};
      e.emit(p, d, U * kPointW[k] * std::fabs(value), 0.8f * R);
    }
  }
  return out;
}

}  // namespace zv::face_slimming
