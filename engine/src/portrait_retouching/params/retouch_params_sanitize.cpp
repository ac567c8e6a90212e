/*
 * Forces a retouch parameter block into its legal ranges, in place. The three curve splits come
 * first because their bounds depend on one another. Hue angles then wrap, the preset index and
 * curve lists are clamped, and a table of pointers to members drives one loop over the remaining
 * floats. A NaN passes through both the local clamp and the hue wrap.
 */
#include "portrait_retouching/params/retouch_params_sanitize.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zv::params {

namespace {

using P = bridge::PortraitRetouchParams;
using Field = float P::*;

// Fields that share one range. A float missing from this table, from kHues and from the splits
// would leave sanitize_retouch_params unchanged.
struct RangeGroup {
  float min;
  float max;
  std::vector<Field> fields;
};

// Every f32 of the block except the splits and the hue angles.
const RangeGroup kRanges[] = {
    {-1.0f, 1.0f,
     {&P::curveHighlights, &P::curveLights, &P::curveDarks, &P::curveShadows, &P::lensDistortion, &P::lensVignette,
      &P::hslRedHue, &P::hslRedSat, &P::hslRedLum, &P::hslOrangeHue, &P::hslOrangeSat, &P::hslOrangeLum,
      &P::hslYellowHue, &P::hslYellowSat, &P::hslYellowLum, &P::hslGreenHue, &P::hslGreenSat, &P::hslGreenLum,
      &P::hslAquaHue, &P::hslAquaSat, &P::hslAquaLum, &P::hslBlueHue, &P::hslBlueSat, &P::hslBlueLum,
      &P::hslPurpleHue, &P::hslPurpleSat, &P::hslPurpleLum, &P::hslMagentaHue, &P::hslMagentaSat,
      &P::hslMagentaLum, &P::cgShadowLum, &P::cgMidtoneLum, &P::cgHighlightLum, &P::cgGlobalLum,
      &P::colorGradingBalance, &P::ceHueShift, &P::ceSatShift, &P::ceLumShift, &P::skinTemperature, &P::skinTint,
      &P::cheekboneLeft, &P::cheekboneRight, &P::jawlineLeft, &P::jawlineRight, &P::faceWidthAdjust,
      &P::faceShortAdjust, &P::smallFaceAdjust, &P::philtrumAdjust, &P::middleFaceAdjust, &P::lowerFaceAdjust,
      &P::chinLengthAdjust, &P::pointedChinLeft, &P::pointedChinRight, &P::chinTuckAdjust, &P::browThicknessLeft,
      &P::browThicknessRight, &P::browDistanceLeft, &P::browDistanceRight, &P::browTiltLeft, &P::browTiltRight,
      &P::browShapeLeft, &P::browShapeRight, &P::browPositionLeft, &P::browPositionRight, &P::eyeSizeLeft,
      &P::eyeSizeRight, &P::eyeDistanceLeft, &P::eyeDistanceRight, &P::eyeTiltLeft, &P::eyeTiltRight,
      &P::eyePositionLeft, &P::eyePositionRight, &P::headShrinkAdjust, &P::noseSizeAdjust, &P::noseHeightAdjust,
      &P::noseLrAdjust, &P::noseBridgeAdjust, &P::noseAlaAdjust, &P::noseTipAdjust, &P::mouthSizeAdjust,
      &P::mouthWidthAdjust, &P::mouthUdAdjust, &P::mouthLrAdjust, &P::mouthTiltAdjust, &P::neckLengthAdjust,
      &P::waistLengthAdjust, &P::upperBodyLengthAdjust, &P::hairCrownAdjust, &P::hairVolumeLeft,
      &P::hairVolumeRight, &P::hairlineAdjust, &P::globalTemperature, &P::globalTint, &P::contrast,
      &P::colorBrightness, &P::highlights, &P::shadows, &P::whites, &P::blacks, &P::clarity, &P::dehaze,
      &P::vibrance, &P::colorSaturation, &P::nrContrast, &P::calibShadowTint, &P::calibRedHue, &P::calibRedSat,
      &P::calibGreenHue, &P::calibGreenSat, &P::calibBlueHue, &P::calibBlueSat}},
    {0.0f, 1.0f,
     {&P::flawRemovalDegree, &P::flawRemovalBodyDegree, &P::retouchDegree, &P::retouchBodyDegree,
      &P::neutralGraySkinDegree, &P::skinWhiteningDegree, &P::skinBrightnessDegree, &P::skinClarityDegree,
      &P::skinToneUnifyBodyDegree, &P::skinPresetDegree, &P::teethWhiteningDegree, &P::eyeBrighteningDegree,
      &P::faceSlimmingDegree, &P::aiBodyReshaping, &P::neckSlimming, &P::armSlimming, &P::waistSlimming,
      &P::legLengthening, &P::longLegs, &P::legSlimming, &P::lensDefringePurple, &P::lensDefringeGreen,
      &P::cgShadowSat, &P::cgMidtoneSat, &P::cgHighlightSat, &P::cgGlobalSat, &P::colorGradingBlend,
      &P::ceSmoothness, &P::sharpenAmount, &P::sharpenDetail, &P::noiseReduction, &P::nrDetail,
      &P::colorNoiseReduction, &P::cnrDetail, &P::cnrSmoothness, &P::grainAmount}},
    {0.01f, 1.0f, {&P::lensVignetteMidpoint}},
    {0.5f, 3.0f, {&P::sharpenRadius}},
    {-5.0f, 5.0f, {&P::exposure}},
    {0.0f, 180.0f, {&P::ceHueRange}},
};

// Kept apart from kRanges because an angle wraps instead of stopping at a bound: clamping 400
// would give 360, while wrapping gives 40. ceHueRange is clamped in the table instead.
constexpr Field kHues[] = {&P::cgShadowHue, &P::cgMidtoneHue, &P::cgHighlightHue, &P::cgGlobalHue, &P::ceHueCenter};

// std::clamp keeps NaN (both comparisons are false).
float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float wrap_hue(float h) {
  // fmod keeps the sign of its input, so -30 stays -30 here and the next line lifts it to 330.
  float r = std::fmod(h, 360.0f);
  if (r < 0.0f) r += 360.0f;
  // A tiny negative angle can round up to exactly 360: -0.000001 + 360 is 360 in float, which lies
  // outside [0, 360).
  return r >= 360.0f ? 0.0f : r;
}

void clamp_curve(std::vector<float>& flat) {
  // The list is flat, two floats to a point, so {0.2, 0.4, 0.9} keeps one point. An empty list
  // stays empty.
  if (flat.size() % 2 != 0) flat.pop_back();
  for (float& v : flat) v = clamp(v, 0.0f, 1.0f);
}

}  // namespace

void sanitize_retouch_params(P& p) {
  p.curveShadowSplit = clamp(p.curveShadowSplit, 0.05f, 0.45f);
  // The lower bound uses the shadow split as just clamped, so this order matters. The bounds
  // cannot cross: the shadow is at most 0.45, giving 0.5 against 0.7, and the midtone is at most
  // 0.7, giving 0.75 against 0.95 on the next line.
  p.curveMidtoneSplit = clamp(p.curveMidtoneSplit, p.curveShadowSplit + 0.05f, 0.7f);
  p.curveHighlightSplit = clamp(p.curveHighlightSplit, p.curveMidtoneSplit + 0.05f, 0.95f);
  for (Field hue : kHues) p.*hue = wrap_hue(p.*hue);
  // std::clamp will do here, since an integer has no NaN to consider.
  p.skinPresetIndex = std::clamp(p.skinPresetIndex, 0, 8);
  for (auto* curve : {&p.curveRgbPoints, &p.curveLumaPoints, &p.curveRedPoints, &p.curveGreenPoints,
                      &p.curveBluePoints})
    clamp_curve(*curve);
  for (const RangeGroup& group : kRanges)
    for (Field f : group.fields) p.*f = clamp(p.*f, group.min, group.max);
}

}  // namespace zv::params
