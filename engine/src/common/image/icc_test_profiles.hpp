#pragma once

// Tests and benchmarks only: ICC profiles made with Little CMS at run time,
// as cameras and editors embed them.

#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace zv::testing_icc {

// The profile's bytes; closes it.
inline std::vector<uint8_t> profile_bytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> out(size);
  cmsSaveProfileToMem(profile, out.data(), &size);
  cmsCloseProfile(profile);
  return out;
}

// An RGB profile of D65 white, the given primaries and the sRGB curve (the
// IEC 61966-2-1 piecewise one), as editors write their own sRGB and
// Display P3.
inline std::vector<uint8_t> rgb_profile_with_srgb_curve(const cmsCIExyYTRIPLE& primaries) {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const double params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  auto bytes = profile_bytes(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  return bytes;
}

// sRGB built from its parts, under no name Little CMS knows.
inline std::vector<uint8_t> srgb_by_parts() {
  return rgb_profile_with_srgb_curve({{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}});
}

// Display P3: DCI-P3 primaries, D65 white, the sRGB curve.
inline std::vector<uint8_t> display_p3() {
  return rgb_profile_with_srgb_curve({{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}});
}

// Adobe RGB (1998)'s white and primaries with a plain 2.2 curve.
inline std::vector<uint8_t> adobe_like() {
  const cmsCIExyY white{0.3127, 0.329, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {g, g, g};
  auto bytes = profile_bytes(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(g);
  return bytes;
}

// A grey profile of gamma 2.2.
inline std::vector<uint8_t> grey_gamma22() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  auto bytes = profile_bytes(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return bytes;
}

// `pixels` packed RGB8 from `icc` to sRGB by one plain Little CMS call, as
// a reference for the engine's row-parallel transform.
inline std::vector<uint8_t> reference_to_srgb(const std::vector<uint8_t>& icc, std::vector<uint8_t> pixels) {
  cmsHPROFILE source = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  cmsDoTransform(t, pixels.data(), pixels.data(), cmsUInt32Number(pixels.size() / 3));
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(source);
  return pixels;
}

}  // namespace zv::testing_icc
