#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "portrait_retouching/color_grading/calibration.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/white_balance.hpp"

namespace zv::color_grading {
namespace {

// A ProPhoto pixel whose encoded sRGB value is v in every channel.
std::array<float, 3> encoded_grey(float v) {
  const float lin[3] = {srgb_to_lin(v), srgb_to_lin(v), srgb_to_lin(v)};
  std::array<float, 3> pp;
  working_rgb::mul(lin_srgb_to_pp(), lin, pp.data());
  return pp;
}

std::array<float, 3> to_encoded(const float* pp) {
  float lin[3];
  working_rgb::mul(pp_to_lin_srgb(), pp, lin);
  return {lin_to_srgb(std::clamp(lin[0], 0.f, 1.f)), lin_to_srgb(std::clamp(lin[1], 0.f, 1.f)),
          lin_to_srgb(std::clamp(lin[2], 0.f, 1.f))};
}

TEST(WhiteBalance, MidGreyFollowsTheFittedModel) {
  struct Case {
    float t, s;
    std::array<float, 3> expected;
  };
  const Case cases[] = {
      {0, 0, {0.524f, 0.526f, 0.521f}},   {1, 0, {0.872f, 0.734f, 0.458f}}, {-1, 0, {0.541f, 0.670f, 1.0f}},
      {0, 1, {0.624f, 0.464f, 0.818f}},   {0, -1, {0.354f, 0.764f, 0.455f}},
  };
  const auto grey = encoded_grey(0.5f);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "t=" << c.t << " s=" << c.s);
    float out[3];
    white_balance_poly(grey.data(), c.t, c.s, out);
    const auto enc = to_encoded(out);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(enc[k], c.expected[k], 0.005f);
  }
}

TEST(WhiteBalance, FixedTermsAndMonomialOrder) {
  const auto& w = white_balance_coefficients();
  EXPECT_FLOAT_EQ(w[0], 0.020528587f);
  EXPECT_FLOAT_EQ(w[kWbTerms + 2], 1.0744891f);
  EXPECT_FLOAT_EQ(w[2 * kWbTerms + 5], -0.044182856f);
  for (float c : w) ASSERT_TRUE(std::isfinite(c));
  const float v[5] = {2, 3, 5, 7, 11};
  float f[kWbTerms];
  white_balance_features(v, f);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[5], 11.0f);            // last linear term: tint
  EXPECT_EQ(f[6], 4.0f);             // v0·v0
  EXPECT_EQ(f[7], 6.0f);             // v0·v1
  EXPECT_EQ(f[11], 9.0f);            // v1·v1
  EXPECT_EQ(f[20], 121.0f);          // v4·v4, the last of degree 2
  EXPECT_EQ(f[21], 8.0f);            // v0³
  EXPECT_EQ(f[kWbTerms - 1], 161051.0f);  // v4⁵
}

TEST(WhiteBalance, ExtremesKeepTheirEncodedValue) {
  const float black[3] = {0, 0, 0};
  float out[3];
  white_balance_poly(black, 1.0f, 1.0f, out);
  for (float c : out) EXPECT_NEAR(c, 0.0f, 1e-6f);
  const auto white = encoded_grey(1.0f);
  white_balance_poly(white.data(), -1.0f, 0.5f, out);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], white[k], 1e-4f);
  // Warm raises red and lowers blue on a mid tone; clamped input values.
  const auto grey = encoded_grey(0.4f);
  white_balance_poly(grey.data(), 5.0f, 0.0f, out);  // clamped to 1
  float ref[3];
  white_balance_poly(grey.data(), 1.0f, 0.0f, ref);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], ref[k]);
  EXPECT_GT(to_encoded(out)[0], 0.5f);
  EXPECT_LT(to_encoded(out)[2], 0.4f);
}

TEST(WhiteBalance, FoldedModelMatchesTheFullPolynomial) {
  for (auto [t, s] : {std::pair{0.3f, -0.2f}, {1.0f, 1.0f}, {-1.0f, 0.5f}, {2e-5f, 0.0f}}) {
    const WhiteBalancePrepared prep = prepare_white_balance(t, s);
    for (int i = 0; i < 200; ++i) {
      const float px[3] = {float(i % 7) / 6.0f, float(i % 11) / 10.0f, float(i % 5) / 4.0f * 0.8f};
      float full[3], folded[3];
      white_balance_poly(px, t, s, full);
      white_balance_pixel(prep, px, folded);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(folded[c], full[c], 2e-5f) << t << " " << s << " " << i;
    }
  }
}

// The frame loop works eight pixels at a time (in one AVX2 register where
// the CPU has it); every pixel still gets the single pixel's result bit for
// bit, in full groups and in the tail, with values outside 0..1, negatives
// and near-black and near-white pixels among them, at warm, cool and tinted
// settings and over rows split between threads.
TEST(WhiteBalance, FramePixelsEqualTheSinglePixelBitForBit) {
  const struct {
    float temperature, tint;
    std::size_t pixels;
  } cases[] = {{0.4f, -0.3f, 29}, {0.15f, 0.0f, 20011}, {-1.0f, 0.7f, 4103}, {0.0f, -0.05f, 7}};
  for (const auto& c : cases) {
    const WhiteBalancePrepared prep = prepare_white_balance(c.temperature, c.tint);
    std::vector<float> in(3 * c.pixels);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = float(int(i * 37 % 23) - 3) / 17.0f;
    for (std::size_t i = 0; i + 6 < in.size(); i += 97) {
      in[i] = in[i + 1] = in[i + 2] = 0.004f;  // near black, where the model fades out
      in[i + 3] = in[i + 4] = in[i + 5] = 0.99f;  // near white
    }
    std::vector<float> out(in.size());
    white_balance_pixels(prep, in.data(), out.data(), c.pixels);
    std::size_t differing = 0;
    for (std::size_t p = 0; p < c.pixels; ++p) {
      float one[3];
      white_balance_pixel(prep, &in[3 * p], one);
      for (int k = 0; k < 3; ++k)
        differing += std::bit_cast<uint32_t>(out[3 * p + k]) != std::bit_cast<uint32_t>(one[k]) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << c.temperature << " " << c.tint << " over " << c.pixels << " pixels";
  }
}

TEST(WhiteBalance, StageTestIsStrict) {
  EXPECT_FALSE(prepare_white_balance(1e-5f, 0.0f).active);
  EXPECT_TRUE(prepare_white_balance(2e-5f, 0.0f).active);
  EXPECT_TRUE(prepare_white_balance(0.0f, -2e-5f).active);
}

TEST(Calibration, NeutralValuesGiveIdentityMatrix) {
  const auto m = build_calibration_matrix({});
  ASSERT_TRUE(m.ok());
  for (int i = 0; i < 9; ++i) EXPECT_NEAR((*m)[i], i % 4 == 0 ? 1.0f : 0.0f, 2e-5f) << i;
  EXPECT_FALSE(prepare_calibration({}).active);
  EXPECT_TRUE(prepare_calibration({0, 1e-5f}).active);  // inclusive test
}

TEST(Calibration, TurnedPrimariesKeepGreysGrey) {
  for (CalibrationValues v : {CalibrationValues{0, 1, 0, 0, 0, 0, 0}, CalibrationValues{0, 0, 0, 0, 0, 0, -1},
                              CalibrationValues{0, -1, 1, 1, -1, 1, 1}}) {
    const CalibrationPrepared prep = prepare_calibration(v);
    ASSERT_TRUE(prep.matrix_present);
    for (float g : {0.05f, 0.5f, 1.0f}) {
      float px[3] = {g, g, g};
      calibrate_pixel(prep, px);
      for (float c : px) EXPECT_NEAR(c, g, 1e-4f * std::max(g, 1.0f));
    }
  }
  // Red hue +1 turns red toward green: pure ProPhoto red gains green.
  float red[3] = {0.6f, 0.1f, 0.1f};
  calibrate_pixel(prepare_calibration({0, 1, 0, 0, 0, 0, 0}), red);
  EXPECT_GT(red[1], 0.1f);
}

TEST(Calibration, ShadowTintActsBelowMidLuminanceOnly) {
  const CalibrationPrepared prep = prepare_calibration({1, 0, 0, 0, 0, 0, 0});
  float dark[3] = {0.1f, 0.1f, 0.1f};
  calibrate_pixel(prep, dark);
  const float w = (1 - 2 * 0.1f) * (1 - 2 * 0.1f);
  EXPECT_NEAR(dark[1], 0.1f - w * 0.08f, 1e-4f);
  EXPECT_NEAR(dark[0], 0.1f + w * 0.04f, 1e-4f);
  float bright[3] = {0.5f, 0.5f, 0.5f};  // luminance 0.5: untouched by the tint
  calibrate_pixel(prep, bright);
  for (float c : bright) EXPECT_NEAR(c, 0.5f, 1e-5f);
}

TEST(Calibration, WholeImageEntryChecksLength) {
  WorkingRgb bad{std::vector<float>(5), 2, 1};
  const auto r = apply_calibration(bad, {0.5f});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.message().find("calibration"), std::string::npos);
  WorkingRgb img{{0.2f, -1.0f, std::nanf(""), 0.3f, 0.3f, 0.3f}, 2, 1};
  const auto ok = apply_calibration(img, {0, 0.3f});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->data[1], 0.0f);  // negatives and NaN come out of the matrix as 0
  EXPECT_EQ(ok->data[2], 0.0f);
}

}  // namespace
}  // namespace zv::color_grading
