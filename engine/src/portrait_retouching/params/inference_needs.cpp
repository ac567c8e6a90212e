/*
 * Decides from slider values alone which analyses have to run and which stages have work. Small
 * predicates each cover one group of sliders, and the public functions combine them, so a slider
 * added to a group reaches both the warp test and the analysis flags. The flags keep two rules: no
 * face analysis is asked for without face detection, and no body flow without body keypoints. The
 * text function turns the flags into a line naming what was skipped.
 */
#include "portrait_retouching/params/inference_needs.hpp"

#include <cmath>
#include <initializer_list>

namespace zv::params {

namespace {

using P = bridge::PortraitRetouchParams;

bool nonzero(float v) { return v != 0.0f; }  // NaN != 0 holds
// False for a NaN and for negatives, so it suits sliders that work in one direction only.
bool above(float v, float t) { return v > t; }
// Takes either sign and ignores magnitudes up to t: with t = 1e-6, -0.5 counts and 1e-7 does not.
// A NaN gives false, unlike in nonzero.
bool beyond(float v, float t) { return std::fabs(v) > t; }

bool any_nonzero(std::initializer_list<float> values) {
  for (float v : values)
    if (nonzero(v)) return true;
  return false;
}

// Slimming counts only above 0, while the other sliders count in both directions and at any size,
// with no tolerance.
bool shape(const P& p) {
  return above(p.faceSlimmingDegree, 0) ||
         any_nonzero({p.cheekboneLeft,      p.cheekboneRight,    p.jawlineLeft,       p.jawlineRight,
                      p.faceWidthAdjust,    p.faceShortAdjust,   p.smallFaceAdjust,   p.philtrumAdjust,
                      p.middleFaceAdjust,   p.lowerFaceAdjust,   p.chinLengthAdjust,  p.pointedChinLeft,
                      p.pointedChinRight,   p.chinTuckAdjust,    p.browDistanceLeft,  p.browDistanceRight,
                      p.browTiltLeft,       p.browTiltRight,     p.browShapeLeft,     p.browShapeRight,
                      p.browPositionLeft,   p.browPositionRight, p.eyeSizeLeft,       p.eyeSizeRight,
                      p.eyeDistanceLeft,    p.eyeDistanceRight,  p.eyeTiltLeft,       p.eyeTiltRight,
                      p.eyePositionLeft,    p.eyePositionRight,  p.headShrinkAdjust,  p.noseSizeAdjust,
                      p.noseHeightAdjust,   p.noseLrAdjust,      p.noseBridgeAdjust,  p.noseAlaAdjust,
                      p.noseTipAdjust,      p.mouthSizeAdjust,   p.mouthWidthAdjust,  p.mouthUdAdjust,
                      p.mouthLrAdjust,      p.mouthTiltAdjust});
}

bool brow_thickness(const P& p) { return beyond(p.browThicknessLeft, 1e-6f) || beyond(p.browThicknessRight, 1e-6f); }

bool hair(const P& p) { return any_nonzero({p.hairCrownAdjust, p.hairVolumeLeft, p.hairVolumeRight, p.hairlineAdjust}); }

bool body_warp(const P& p) {
  return above(p.aiBodyReshaping, 0) || above(p.neckSlimming, 0) || above(p.armSlimming, 0) ||
         above(p.waistSlimming, 0) || above(p.legSlimming, 0);
}

// The three length adjustments work both ways and have a tolerance; the two leg sliders only
// lengthen.
bool body_bands(const P& p) {
  return beyond(p.neckLengthAdjust, 1e-6f) || beyond(p.waistLengthAdjust, 1e-6f) ||
         beyond(p.upperBodyLengthAdjust, 1e-6f) || above(p.legLengthening, 0) || above(p.longLegs, 0);
}

}  // namespace

bool InferenceNeeds::all() const {
  for (bool f : flags)
    if (!f) return false;
  return true;
}

bool warp_has_work(const P& p) {
  return shape(p) || brow_thickness(p) || hair(p) || body_warp(p) || body_bands(p);
}

// A NaN degree fails the comparison, so the preset is then off.
bool skin_preset_on(const P& p) { return p.skinPresetIndex >= 1 && p.skinPresetIndex <= 8 && p.skinPresetDegree > 1e-5f; }

bool stage_b_has_work(const P& p) {
  return above(p.skinBrightnessDegree, 0) || above(p.skinWhiteningDegree, 0) || above(p.skinToneUnifyBodyDegree, 0) ||
         beyond(p.skinTemperature, 1e-5f) || beyond(p.skinTint, 1e-5f);
}

InferenceNeeds inference_needs(const P& p) {
  // The preset is not part of stage_b_has_work, so it is added here; either one calls for skin
  // segmentation.
  const bool stage_b = stage_b_has_work(p) || skin_preset_on(p);
  const bool neutral_grey = above(p.neutralGraySkinDegree, 1e-5f);
  InferenceNeeds n;
  // Every condition that sets one of the three face analyses below must also appear here, or that
  // analysis would be requested without detected faces.
  n[Need::Faces] = shape(p) || hair(p) || body_warp(p) || body_bands(p) || brow_thickness(p) ||
                   above(p.flawRemovalDegree, 0) || above(p.retouchDegree, 0) || neutral_grey ||
                   above(p.teethWhiteningDegree, 0) || above(p.eyeBrighteningDegree, 0) ||
                   above(p.skinToneUnifyBodyDegree, 0);
  // The brow thickness reads the brows' span from the 106 points; the face
  // blemish removal keeps off the features they and the parsing place.
  n[Need::Landmarks106] = shape(p) || brow_thickness(p) || above(p.flawRemovalDegree, 0);
  n[Need::FaceParsing] = shape(p) || hair(p) || body_warp(p) || brow_thickness(p) || neutral_grey ||
                         above(p.flawRemovalDegree, 0) ||
                         above(p.teethWhiteningDegree, 0) || above(p.skinToneUnifyBodyDegree, 0);
  n[Need::HairParsing] = hair(p);
  n[Need::SkinSegmentation] = stage_b || above(p.skinClarityDegree, 1e-5f) || above(p.retouchBodyDegree, 0) ||
                              above(p.flawRemovalBodyDegree, 0);
  n[Need::BodyKeypoints] = body_warp(p) || body_bands(p);
  // The same slider is part of body_warp, so the keypoints are on whenever the flow is.
  n[Need::BodyFlow] = above(p.aiBodyReshaping, 0);
  n[Need::BodyBlemish] = above(p.flawRemovalBodyDegree, 0);
  return n;
}

bool reads_hair_parsing(const P& p) { return hair(p) || beyond(p.neckLengthAdjust, 1e-6f); }

// With only flawRemovalDegree at 50, faces, landmarks and face parsing run, and the text is "跳过
// 头发解析、皮肤分割、RTMPose、全身祛瑕疵预计算".
std::string skipped_needs_text(const InferenceNeeds& n) {
  if (n.all()) return "全开";
  std::string out;
  auto add = [&out](const char* name) { out += (out.empty() ? "" : "、") + std::string(name); };
  if (!n[Need::Faces]) add("人脸检测");
  // With faces off this branch is not taken, and the three analyses are named one by one after the
  // detection.
  if (n[Need::Faces] && !n[Need::Landmarks106] && !n[Need::FaceParsing] && !n[Need::HairParsing]) {
    add("人脸预处理");
  } else {
    if (!n[Need::Landmarks106]) add("106关键点");
    if (!n[Need::FaceParsing]) add("人脸解析");
    if (!n[Need::HairParsing]) add("头发解析");
  }
  if (!n[Need::SkinSegmentation]) add("皮肤分割");
  if (!n[Need::BodyKeypoints]) {
    add("RTMPose");
  } else if (!n[Need::BodyFlow]) {
    add("FBBR预计算");
  }
  if (!n[Need::BodyBlemish]) add("全身祛瑕疵预计算");
  return "跳过 " + out;
}

}  // namespace zv::params
