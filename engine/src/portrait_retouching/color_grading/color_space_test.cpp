/*
 * Checks the matrices, Lab conversion and transfer curves against lcms2, against the working
 * image's own curves and against double precision powers. The lcms2 comparisons run over a ramp of
 * colours or a sweep of encoded values, while separate tests probe the branch thresholds and the
 * white point. Tolerances are absolute where lcms2 is the reference and relative where the tables
 * are measured.
 */
#include "portrait_retouching/color_grading/color_space.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/image/lcms_test_profiles.hpp"

namespace zv::color_grading {
namespace {

// Linear-light matrix/shaper profiles built from primaries and white by
// lcms2: an independent derivation of the matrices we store as constants.
struct LcmsLinearPair {
  // The struct owns these four handles and frees them in its destructor, so a copy would free them
  // twice.
  cmsHPROFILE prophoto = nullptr, srgb = nullptr;
  cmsHTRANSFORM to_srgb = nullptr, to_prophoto = nullptr;
  LcmsLinearPair() {
    const cmsCIExyY d65 = {0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE rec709 = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    prophoto = testing_lcms::linear_prophoto_profile();
    srgb = testing_lcms::linear_rgb_profile(d65, rec709);
    // Without the cache and the optimiser, lcms2 evaluates each pixel through the full float
    // pipeline instead of a shortcut that might cost precision.
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
    // Relative colorimetric intent maps white to white, which is also what our matrices do, so D65
    // sRGB white meets ProPhoto white.
    to_srgb = cmsCreateTransform(prophoto, TYPE_RGB_FLT, srgb, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, flags);
    to_prophoto = cmsCreateTransform(srgb, TYPE_RGB_FLT, prophoto, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, flags);
  }
  ~LcmsLinearPair() {
    cmsDeleteTransform(to_srgb);
    cmsDeleteTransform(to_prophoto);
    cmsCloseProfile(prophoto);
    cmsCloseProfile(srgb);
  }
};

// A ramp through the cube: greys, then mixtures, all inside the sRGB gamut
// once converted (lcms2 clips what falls outside).
std::vector<std::array<float, 3>> srgb_gamut_ramp() {
  std::vector<std::array<float, 3>> ramp;
  // 21 greys from 0 to 1, then 7 x 7 x 7 mixtures from 0.05 to 0.95 in steps of 0.15: 364 colours.
  for (int i = 0; i <= 20; ++i) ramp.push_back({i / 20.0f, i / 20.0f, i / 20.0f});
  for (int r = 0; r <= 6; ++r)
    for (int g = 0; g <= 6; ++g)
      for (int b = 0; b <= 6; ++b) ramp.push_back({0.05f + r * 0.15f, 0.05f + g * 0.15f, 0.05f + b * 0.15f});
  return ramp;
}

TEST(ColorSpace, MatricesAgreeWithLcms2OnRamp) {
  LcmsLinearPair lcms;
  ASSERT_NE(lcms.to_srgb, nullptr);
  for (const auto& srgb : srgb_gamut_ramp()) {
    SCOPED_TRACE(::testing::Message() << srgb[0] << "," << srgb[1] << "," << srgb[2]);
    float ours_pp[3], lcms_pp[3];
    working_rgb::mul(lin_srgb_to_pp(), srgb.data(), ours_pp);
    cmsDoTransform(lcms.to_prophoto, srgb.data(), lcms_pp, 1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(ours_pp[c], lcms_pp[c], 1e-4);
    float ours_back[3], lcms_back[3];
    // Both return trips start from the lcms2 result, so an error in our forward matrix cannot hide
    // or add to one in the inverse.
    working_rgb::mul(pp_to_lin_srgb(), lcms_pp, ours_back);
    cmsDoTransform(lcms.to_srgb, lcms_pp, lcms_back, 1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(ours_back[c], lcms_back[c], 1e-4);
  }
}

TEST(ColorSpace, LabAgreesWithLcms2OnRamp) {
  const cmsCIEXYZ white = {0.96422, 1.0, 0.82521};
  // The same ramp is read as ProPhoto values here; no conversion comes first.
  for (const auto& pp : srgb_gamut_ramp()) {
    float ours[3];
    prophoto_to_lab(pp.data(), ours);
    // The same coefficients in double, so this comparison measures the Lab curve and its scaling;
    // the matrix itself is covered by the test above.
    const cmsCIEXYZ xyz = {0.7976749 * pp[0] + 0.1351917 * pp[1] + 0.0313534 * pp[2],
                           0.2880402 * pp[0] + 0.7118741 * pp[1] + 0.0000857 * pp[2], 0.82521 * pp[2]};
    cmsCIELab lab;
    cmsXYZ2Lab(&white, &lab, &xyz);
    SCOPED_TRACE(::testing::Message() << pp[0] << "," << pp[1] << "," << pp[2]);
    EXPECT_NEAR(ours[0], lab.L, 1e-4);
    EXPECT_NEAR(ours[1], lab.a, 1e-4);
    EXPECT_NEAR(ours[2], lab.b, 1e-4);
    float back[3];
    lab_to_prophoto(ours, back);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], pp[c], 1e-4);
  }
}

TEST(ColorSpace, SrgbCurveAgreesWithLcms2) {
  // lcms2 parametric type 4 takes g, a, b, c, d: (a x + b)^g from d upwards and c x below it,
  // which is the sRGB decoding curve.
  const double params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
  for (int i = 0; i <= 1000; ++i) {
    const float e = i / 1000.0f;
    EXPECT_NEAR(srgb_to_lin(e), cmsEvalToneCurveFloat(curve, e), 1e-4) << e;
    EXPECT_NEAR(lin_to_srgb(srgb_to_lin(e)), e, 1e-4) << e;
  }
  cmsFreeToneCurve(curve);
}

TEST(ColorSpace, TransferFunctionEdges) {
  EXPECT_EQ(pp_to_gamma(0.0f), 0.0f);
  EXPECT_EQ(pp_to_gamma(-0.5f), 0.0f);
  EXPECT_EQ(pp_to_gamma(std::nanf("")), 0.0f);
  // The tolerance scales with v, so 1e-6 is held to the same relative accuracy as 3.0, which lies
  // above white.
  for (float v : {1e-6f, 0.01f, 0.18f, 0.5f, 1.0f, 3.0f}) EXPECT_NEAR(pp_from_gamma(pp_to_gamma(v)), v, v * 1e-5f);
  EXPECT_NEAR(lin_to_srgb(0.0031308f), 0.04045f, 1e-6f);  // linear branch at the threshold
  EXPECT_FLOAT_EQ(srgb_to_lin(0.04045f), 0.04045f / 12.92f);
  // The first two values take the linear branch, as the threshold itself is not above the limit,
  // and the last two take the cube root. A jump between the branches would show up here.
  for (float t : {0.008f, 0.008856452f, 0.0089f, 0.5f}) EXPECT_NEAR(lab_f_inv(lab_f(t)), t, 1e-6f) << t;
}

// The tabled curves stay within a few ulps of the working image's own
// curves and of the exact powers, across 0..1 and both branches.
TEST(ColorSpace, TabledCurvesMatchThePowers) {
  double worst_encode = 0, worst_decode = 0, worst_gamma = 0, worst_cbrt = 0;
  // Relative error, falling back to the absolute one where the expected value is 0 and a division
  // would fail.
  const auto rel = [](double got, double want) { return want == 0 ? std::fabs(got) : std::fabs(got - want) / want; };
  for (int i = 1; i <= 200000; ++i) {
    const float v = float(i) / 200000.0f;
    worst_encode = std::max(worst_encode, rel(lin_to_srgb(v), working_rgb::srgb_encode(v)));
    worst_decode = std::max(worst_decode, rel(srgb_to_lin(v), working_rgb::srgb_decode(v)));
    // The exponent is rounded to float before the double power, so the reference is the power with
    // that float exponent and not with the exact 1/1.8.
    worst_gamma = std::max(worst_gamma, rel(pp_to_gamma(v), std::pow(double(v), double(0.5555556f))));
    worst_gamma = std::max(worst_gamma, rel(pp_from_gamma(v), std::pow(double(v), double(1.8f))));
    // Up to the threshold no power is taken, so the value is compared with itself and only the
    // cube root part adds to the error.
    worst_cbrt = std::max(worst_cbrt, rel(lab_f(v), v > 0.008856452f ? std::cbrt(double(v)) : double(lab_f(v))));
  }
  EXPECT_LT(worst_encode, 5e-7);
  EXPECT_LT(worst_decode, 5e-7);
  EXPECT_LT(worst_gamma, 5e-7);
  EXPECT_LT(worst_cbrt, 5e-7);
  EXPECT_EQ(lin_to_srgb(0.0f), 0.0f);
  EXPECT_EQ(srgb_to_lin(0.0f), 0.0f);
  EXPECT_NEAR(lin_to_srgb(1.0f), 1.0f, 1e-6f);
  EXPECT_NEAR(srgb_to_lin(1.0f), 1.0f, 1e-6f);
}

TEST(ColorSpace, ProPhotoWhiteIsLabWhiteAndSrgbWhite) {
  const float white[3] = {1, 1, 1};
  EXPECT_NEAR(pp_lum(1, 1, 1), 1.0f, 1e-6f);
  float lab[3];
  prophoto_to_lab(white, lab);
  EXPECT_NEAR(lab[0], 100.0f, 1e-4f);
  EXPECT_NEAR(lab[1], 0.0f, 1e-3f);
  EXPECT_NEAR(lab[2], 0.0f, 1e-3f);
  float srgb[3];
  working_rgb::mul(pp_to_lin_srgb(), white, srgb);
  // Multiplying (1, 1, 1) yields the row sums, so each row has to add up to 1.
  for (float c : srgb) EXPECT_NEAR(c, 1.0f, 1e-5f);
  const Mat3& m = pp_to_lin_srgb();
  // Row sums alone would let errors within a row cancel, so single entries are pinned as well.
  EXPECT_NEAR(m[0], 2.0340764f, 1e-5f);
  EXPECT_NEAR(m[4], 1.2317302f, 1e-5f);
  EXPECT_NEAR(lin_srgb_to_pp()[0], 0.5293458f, 1e-5f);
}

}  // namespace
}  // namespace zv::color_grading
