#pragma once

// Test-only: linear-light profiles built by lcms2 from primaries and white,
// an independent derivation of the colour matrices the engine stores.

#include <lcms2.h>

namespace zv::testing_lcms {

// A matrix/shaper profile with linear tone curves for [white] and
// [primaries]; the caller closes it.
inline cmsHPROFILE linear_rgb_profile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries) {
  cmsToneCurve* lin = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {lin, lin, lin};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(lin);
  return profile;
}

// ProPhoto's ROMM primaries on the D50 white, in linear light; the caller closes it.
inline cmsHPROFILE linear_prophoto_profile() {
  const cmsCIEXYZ d50_xyz = {0.96422, 1.0, 0.82521};
  cmsCIExyY d50;
  cmsXYZ2xyY(&d50, &d50_xyz);
  const cmsCIExyYTRIPLE romm = {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
  return linear_rgb_profile(d50, romm);
}

}  // namespace zv::testing_lcms
