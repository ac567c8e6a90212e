/*
 * Turns one face's slider values into a single backward displacement field. The entry point
 * rejects input with nothing to do, measures the face from its landmarks, and takes a skin outline
 * and a feature mask from the parsing masks when these are given. Eight contributions follow, each
 * computed from the original landmarks or mesh and not from another's result, and they are then
 * summed over the union of their rectangles. A contribution may be absent, and the result is
 * absent when all of them are.
 */
#include "portrait_retouching/face_reshaping/face_displacement.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <sstream>

#include "common/log/log.hpp"
#include "portrait_retouching/face_reshaping/band_stretch.hpp"
#include "portrait_retouching/face_reshaping/brow_shape.hpp"
#include "portrait_retouching/face_reshaping/contour_push_points.hpp"
#include "portrait_retouching/face_reshaping/elliptic_scale.hpp"
#include "portrait_retouching/face_reshaping/eye_reshape.hpp"
#include "portrait_retouching/face_reshaping/nose_mouth.hpp"
#include "portrait_retouching/face_reshaping/push_point_gather.hpp"
#include "portrait_retouching/face_reshaping/skin_contour.hpp"
#include "common/log/elapsed.hpp"
#include "portrait_retouching/face_reshaping/slimming_log.hpp"

namespace zv::face_slimming {
namespace {

using Clock = std::chrono::steady_clock;


// The slimming degree counts only when positive, while the other values count with either sign, so
// it is tested apart and skipped by begin() + 1. The cast relies on the struct being exactly 45
// floats with that degree first: a new field means changing the 45 here too, and a new first field
// would break the skip.
bool any_set(const FaceShapeValues& v) {
  if (v.faceSlimmingDegree > 0.0f) return true;
  const auto all = std::bit_cast<std::array<float, 45>>(v);
  return std::any_of(all.begin() + 1, all.end(), [](float x) { return x != 0.0f; });
}

// A face without extent (all landmarks on one point) or with a coordinate
// that is not a number has nothing to reshape.
bool usable_face(std::span<const Vec2> lm, const FaceMeasures& m) {
  // Landmarks are tested one by one because base alone can hide a NaN: std::max and std::min in
  // compute_face_measures keep the earlier value when the new one is NaN.
  for (const Vec2& p : lm)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return std::isfinite(m.base) && m.base > 0.0f;
}

// An empty rectangle has to become none before merging, because the merge also takes the smallest
// origin: a 0 × 0 field at (0, 0) would stretch one starting at x = 100 back to column 0.
std::optional<FaceDisplacementField> non_empty(FaceDisplacementField f) {
  if (f.width == 0 || f.height == 0) return std::nullopt;
  return f;
}

}  // namespace

FaceShapeValues face_shape_values(const bridge::PortraitRetouchParams& p) {
  // The initialisation is positional, so the order must be the struct's declaration order; two
  // swapped floats would still compile.
  return FaceShapeValues{
      p.faceSlimmingDegree, p.cheekboneLeft,     p.cheekboneRight,     p.jawlineLeft,      p.jawlineRight,
      p.faceWidthAdjust,    p.faceShortAdjust,   p.smallFaceAdjust,    p.philtrumAdjust,   p.middleFaceAdjust,
      p.lowerFaceAdjust,    p.chinLengthAdjust,  p.pointedChinLeft,    p.pointedChinRight, p.chinTuckAdjust,
      p.browThicknessLeft,  p.browThicknessRight, p.browDistanceLeft,  p.browDistanceRight, p.browTiltLeft,
      p.browTiltRight,      p.browShapeLeft,     p.browShapeRight,     p.browPositionLeft, p.browPositionRight,
      p.eyeSizeLeft,        p.eyeSizeRight,      p.eyeDistanceLeft,    p.eyeDistanceRight, p.eyeTiltLeft,
      p.eyeTiltRight,       p.eyePositionLeft,   p.eyePositionRight,   p.headShrinkAdjust, p.noseSizeAdjust,
      p.noseHeightAdjust,   p.noseLrAdjust,      p.noseBridgeAdjust,   p.noseAlaAdjust,    p.noseTipAdjust,
      p.mouthSizeAdjust,    p.mouthWidthAdjust,  p.mouthUdAdjust,      p.mouthLrAdjust,    p.mouthTiltAdjust};
}

std::optional<FaceDisplacementField> compute_face_displacement(std::uint32_t width, std::uint32_t height,
                                                               std::span<const bridge::F32Pair> landmarks,
                                                               std::span<const Vec2> mesh,
                                                               const FaceShapeValues& v,
                                                               const FaceParsingMasks* masks) {
  if (landmarks.size() != kLandmarkCount || !any_set(v)) return std::nullopt;
  if (width == 0 || height == 0) return std::nullopt;
  const std::vector<Vec2> lm = to_points(landmarks);
  const auto measures = compute_face_measures(lm);
  if (!measures || !usable_face(lm, *measures)) return std::nullopt;

  std::optional<std::vector<Vec2>> contour;
  std::optional<FloatMask> features;
  if (masks) {
    const auto t0 = Clock::now();
    // Without class 1, or when too few outline points are found, contour stays empty and the push
    // points are made with a null outline.
    if (const auto skin = masks->find(1); skin != masks->end()) contour = skin_contour_points(skin->second, lm);
    const long long t_contour = elapsed_ms(t0);
    const auto t1 = Clock::now();
    features = features_mask(*masks, width, height);
    log::info(kLogTarget, "[face_disp] contour=" + std::to_string(t_contour) +
                              " ms, features_mask=" + ms_since(t1) + " ms");
  }

  const ContourValues cv{v.faceSlimmingDegree, v.cheekboneLeft,   v.cheekboneRight,   v.jawlineLeft,
                         v.jawlineRight,       v.faceWidthAdjust, v.faceShortAdjust, v.chinLengthAdjust,
                         v.pointedChinLeft,    v.pointedChinRight};
  const std::vector<PushPt> points = contour_push_points(lm, *measures, contour ? &*contour : nullptr, cv);
  {
    std::ostringstream s;
    s << "五官调整: 点数=" << points.size() << ", 基准=" << measures->base << "px, 半径=" << measures->push_radius
      << "px";
    log::info(kLogTarget, s.str());
  }

  const auto t_push = Clock::now();
  std::optional<FaceDisplacementField> push;
  if (!points.empty()) {
    // Only the cheekbone, jawline, width and positive slimming values ask for the feature mask.
    // With chinLengthAdjust = 0.5 alone, protect is false and the gather gets null even if
    // features holds a mask.
    const bool protect = v.cheekboneLeft != 0.0f || v.cheekboneRight != 0.0f || v.jawlineLeft != 0.0f ||
                         v.jawlineRight != 0.0f || v.faceWidthAdjust != 0.0f || v.faceSlimmingDegree * 0.6f > 0.0f;
    push = non_empty(push_point_gather_gpu(width, height, points, protect && features ? &*features : nullptr));
  }
  const long long push_ms = elapsed_ms(t_push);
  const auto t_band = Clock::now();
  // The factors shrink the slider values before the stretch: philtrumAdjust 0.3 goes in as 0.06,
  // lowerFaceAdjust 0.4 as 0.2.
  auto band = band_stretch(width, height, lm, v.philtrumAdjust * 0.2f, v.middleFaceAdjust * 0.2f,
                           v.lowerFaceAdjust * 0.5f, v.chinTuckAdjust * 0.5f, masks);
  log::info(kLogTarget, "[face_disp] push_point=" + std::to_string(push_ms) +
                            " ms, band_stretch=" + ms_since(t_band) + " ms");

  auto head = elliptic_scale_field(width, height, lm, v.headShrinkAdjust, 2.0f, 0.048f, 0.08f);
  auto small_face = elliptic_scale_field(width, height, lm, v.smallFaceAdjust, 1.0f, 0.062f, 0.0f);
  // The two thickness values are not passed on here. Set alone they get past any_set, yet no part
  // uses them and the result is none.
  auto brows = brow_shape_field(width, height, lm,
                                {v.browDistanceLeft, v.browDistanceRight, v.browTiltLeft, v.browTiltRight,
                                 v.browShapeLeft, v.browShapeRight, v.browPositionLeft, v.browPositionRight},
                                masks);
  auto eyes = eye_reshape_field(width, height, lm,
                                {v.eyeSizeLeft, v.eyeSizeRight, v.eyeDistanceLeft, v.eyeDistanceRight, v.eyeTiltLeft,
                                 v.eyeTiltRight, v.eyePositionLeft, v.eyePositionRight},
                                masks);
  // The nose reads both the mesh and the landmarks, the mouth only the mesh. With an empty mesh
  // both come back as none and the other parts still apply.
  auto nose = nose_reshape_field(width, height, mesh, lm,
                                 {v.noseSizeAdjust, v.noseHeightAdjust, v.noseLrAdjust, v.noseBridgeAdjust,
                                  v.noseAlaAdjust, v.noseTipAdjust},
                                 masks);
  auto mouth = mouth_reshape_field(
      width, height, mesh,
      {v.mouthSizeAdjust, v.mouthWidthAdjust, v.mouthUdAdjust, v.mouthLrAdjust, v.mouthTiltAdjust}, masks);

  auto field = merge_displacement_fields(std::move(push), std::move(band));
  // The braced list deduces one pointer type, so each part must be a
  // std::optional<FaceDisplacementField>. The parts are moved from and must not be read after this
  // loop.
  for (auto* part : {&head, &small_face, &brows, &eyes, &nose, &mouth})
    field = merge_displacement_fields(std::move(field), std::move(*part));
  return field;
}

}  // namespace zv::face_slimming
