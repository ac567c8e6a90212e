/*
 * Checks the colour conversions against Little CMS and against each other. One sweep of 4096
 * colours is converted to Lab and back and compared with lcms, then run through the row forms,
 * which must equal the single-pixel forms exactly. The remaining tests pin clamping, NaN input and
 * chosen points of the skin weight curve.
 */
#include "optimal_group_photo/ogp_face_composite/lab_d50.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <memory>
#include <vector>

namespace zv::optimal_group_photo::ogp_face_composite {
namespace {

// 16 levels a channel: 0, 17, …, 255.
std::vector<uint8_t> colour_sweep() {
  std::vector<uint8_t> rgb;
  for (int r = 0; r < 256; r += 17)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 17) rgb.insert(rgb.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
  return rgb;
}

TEST(LabD50, AgreesWithLcmsOnAColourSweep) {
  std::unique_ptr<void, decltype(&cmsCloseProfile)> srgb(cmsCreate_sRGBProfile(), cmsCloseProfile);
  std::unique_ptr<void, decltype(&cmsCloseProfile)> lab(cmsCreateLab4Profile(cmsD50_xyY()), cmsCloseProfile);
  ASSERT_TRUE(srgb && lab);
  // TYPE_Lab_DBL gives L, a and b as plain unscaled doubles, so they can be subtracted from ours
  // directly. NOOPTIMIZE keeps lcms from swapping in a precalculated, less exact pipeline.
  std::unique_ptr<void, decltype(&cmsDeleteTransform)> to_lab(
      cmsCreateTransform(srgb.get(), TYPE_RGB_8, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE),
      cmsDeleteTransform);
  ASSERT_TRUE(to_lab);
  const std::vector<uint8_t> rgb = colour_sweep();
  ASSERT_EQ(rgb.size(), 4096u * 3);
  double worst = 0;
  int worst_round_trip = 0;
  for (std::size_t i = 0; i < 4096; ++i) {
    cmsCIELab theirs;
    cmsDoTransform(to_lab.get(), &rgb[i * 3], &theirs, 1);
    const Lab ours = srgb8_to_lab_d50(&rgb[i * 3]);
    // Plain Euclidean distance in Lab, so the 0.5 limit bounds the three channels together.
    const double de = std::sqrt(std::pow(ours.l - theirs.L, 2) + std::pow(ours.a - theirs.a, 2) +
                                std::pow(ours.b - theirs.b, 2));
    worst = std::max(worst, de);
    uint8_t back[3];
    lab_d50_to_srgb8(ours, back);
    for (int c = 0; c < 3; ++c) worst_round_trip = std::max(worst_round_trip, std::abs(int(back[c]) - int(rgb[i * 3 + c])));
  }
  EXPECT_LT(worst, 0.5);
  EXPECT_LE(worst_round_trip, 1);
}

TEST(LabD50, RowsGiveEachPixelWhatThePixelFormGives) {
  // 4095 pixels: the last group of four is short.
  const std::vector<uint8_t> rgb = colour_sweep();
  const std::size_t n = 4095;
  std::vector<Lab> lab(n);
  srgb8_to_lab_d50_row(rgb.data(), lab.data(), n);
  // The extra byte is a sentinel: 4095 is 4 × 1023 + 3, and a writer that stored a full last group
  // would overwrite it.
  std::vector<uint8_t> back(n * 3 + 1, 0xAB);
  lab_d50_to_srgb8_row(lab.data(), back.data(), n);
  EXPECT_EQ(back[n * 3], 0xAB);
  for (std::size_t i = 0; i < n; ++i) {
    const Lab one = srgb8_to_lab_d50(&rgb[i * 3]);
    ASSERT_EQ(lab[i].l, one.l) << i;
    ASSERT_EQ(lab[i].a, one.a) << i;
    ASSERT_EQ(lab[i].b, one.b) << i;
    uint8_t px[3];
    lab_d50_to_srgb8(one, px);
    for (int c = 0; c < 3; ++c) ASSERT_EQ(back[i * 3 + c], px[c]) << i;
  }
}

TEST(LabD50, OutOfGamutValuesClampInLinearLight) {
  uint8_t px[3];
  lab_d50_to_srgb8({100, 0, 0}, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[2], 255);
  lab_d50_to_srgb8({0, 0, 0}, px);
  EXPECT_EQ(px[1], 0);
  lab_d50_to_srgb8({50, 128, -128}, px);  // far outside sRGB: channels clamp, no wrap
  EXPECT_EQ(px[1], 0);
  // NaN must be caught before the conversion to a byte, which is undefined for it.
  lab_d50_to_srgb8({NAN, 0, 0}, px);
  EXPECT_EQ(px[0], 0);
}

TEST(SkinToneWeight, SkinIsWeightedAndGreysOrExtremesAreNot) {
  EXPECT_FLOAT_EQ(skin_tone_weight(52, 20), 1.0f);
  // A pure grey keeps a weight of 0.08, so greys are damped rather than excluded, while chroma 60
  // reaches exactly zero.
  EXPECT_NEAR(skin_tone_weight(52, 0), 0.08f, 1e-6);
  EXPECT_EQ(skin_tone_weight(52, 60), 0.0f);
  EXPECT_EQ(skin_tone_weight(90, 20), 0.0f);
  EXPECT_EQ(skin_tone_weight(5, 20), 0.0f);
  EXPECT_GT(skin_tone_weight(60, 15), skin_tone_weight(75, 15));
}

}  // namespace
}  // namespace zv::optimal_group_photo::ogp_face_composite
