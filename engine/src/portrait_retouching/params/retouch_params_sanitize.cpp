#include "portrait_retouching/params/retouch_params_sanitize.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zv::params {

namespace {

using P = bridge::PortraitRetouchParams;
using Field = float P::*;

struct Band {
  float lo, hi;
  std::vector<Field> fields;
};

const std::vector<Band>& bands() {
  static const std::vector<Band> table = {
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
  return table;
}

// NaN passes through: neither comparison holds.
float clamp_keep_nan(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

float wrap_hue(float h) {
  float r = std::fmod(h, 360.0f);
  if (r < 0) r += 360.0f;
  return r >= 360.0f ? 0.0f : r;  // -1e-9 + 360 rounds up to 360 in f32
}

}  // namespace

void sanitize_retouch_params(P& p) {
  p.curveShadowSplit = clamp_keep_nan(p.curveShadowSplit, 0.05f, 0.45f);
  p.curveMidtoneSplit = clamp_keep_nan(p.curveMidtoneSplit, p.curveShadowSplit + 0.05f, 0.7f);
  p.curveHighlightSplit = clamp_keep_nan(p.curveHighlightSplit, p.curveMidtoneSplit + 0.05f, 0.95f);
  for (Field hue : {&P::cgShadowHue, &P::cgMidtoneHue, &P::cgHighlightHue, &P::cgGlobalHue, &P::ceHueCenter})
    p.*hue = wrap_hue(p.*hue);
  p.skinPresetIndex = std::clamp(p.skinPresetIndex, 0, 8);
  for (std::vector<float>* list :
       {&p.curveRgbPoints, &p.curveLumaPoints, &p.curveRedPoints, &p.curveGreenPoints, &p.curveBluePoints})
    for (float& v : *list) v = clamp_keep_nan(v, 0.0f, 1.0f);
  for (const Band& band : bands())
    for (Field f : band.fields) p.*f = clamp_keep_nan(p.*f, band.lo, band.hi);
}

}  // namespace zv::params
