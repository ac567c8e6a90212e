/*
 * Checks the CPU skin steps on small synthetic images whose results can be worked out by hand:
 * sharpening of luminance, teeth whitening, the measurement behind the tone unification, and stage
 * B as a whole. Flat colours, single rows and rectangular class areas stand in for photos, so the
 * expected numbers follow from a few multiplications. Pixels are handed over in the working space
 * and read back as display or linear sRGB values before they are compared. Exact equality is asked
 * for where a step must not run at all or must leave pixels alone, and a small tolerance where
 * conversions round.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/image/retouch/retouch_kernels.hpp"
#include "common/image/working_rgb_kernels.hpp"
#include "portrait_retouching/skin/luma_unsharp.hpp"
#include "portrait_retouching/skin/skin_adjust.hpp"
#include "portrait_retouching/skin/skin_tone_unify.hpp"
#include "portrait_retouching/skin/teeth_whitening.hpp"
#include "portrait_retouching/skin/testing/skin_fixtures.hpp"

namespace zv {
namespace {

using testing::display_image;
using testing::display_of;

// Builds a one-row image with each value repeated in three channels, so pixel i starts at data[i *
// 3]. Values below 0 or above 1 are kept as given, which the clamping cases rely on.
WorkingRgb grey_row(std::vector<float> values) {
  WorkingRgb img{{}, uint32_t(values.size()), 1};
  for (float v : values) img.data.insert(img.data.end(), {v, v, v});
  return img;
}

// ---- luminance sharpening -------------------------------------------------

TEST(LumaUnsharp, TinyAmountsCopyWithoutLookingAtTheMask) {
  // The −0.2 shows that the early exit is a plain copy: a run of the sharpening would floor it to
  // 0.
  const WorkingRgb img = grey_row({0.1f, 0.9f, -0.2f});
  // A 5 × 5 mask does not fit the 3 × 1 image, so any look at its size would turn the call into an
  // error.
  const FloatMask wrong(5, 5, 1.0f);
  for (float amount : {0.0f, 0.00001f, -1.0f}) {
    auto out = luma_unsharp::sharpen_luma_in_mask(img, wrong, amount);
    ASSERT_TRUE(out.ok()) << amount;
    EXPECT_EQ(out->data, img.data) << amount;
  }
  // With a real amount the same mask is refused, which shows that the check on the amount comes
  // before the check on the size.
  auto refused = luma_unsharp::sharpen_luma_in_mask(img, wrong, 0.5f);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "skin mask 尺寸与图像不一致");
}

TEST(LumaUnsharp, ShortLinesUseCutWindowsAndOnlyTheFloorClamps) {
  // Grey pixels have Y equal to their value. On a 3-wide line every cut
  // window holds all three values, so both blur rounds give the mean 1.
  const WorkingRgb img = grey_row({0.0f, 0.0f, 3.0f});
  FloatMask mask(1, 3, 1.0f);
  auto out = luma_unsharp::sharpen_luma_in_mask(img, mask, 1.0f);
  ASSERT_TRUE(out.ok());
  // Pixel 0 is 1 below the mean, and full amount scales that difference by 1.5.
  EXPECT_EQ(out->data[0], 0.0f);                 // 0 − 1.5 clamped
  // Pixel 2 is 2 above the mean: 2 × 1.5 = 3 on top of its 3 gives 6.
  EXPECT_NEAR(out->data[6], 3.0f + 3.0f, 1e-4);  // no upper limit
  // Mask 0 keeps the value but still floors a negative channel; a mask above 1 acts as 1.
  WorkingRgb neg = grey_row({-0.5f, 0.0f, 3.0f});
  FloatMask half{1, 3};
  // Pixels 0 and 1 are masked out; the 7 on pixel 2 would multiply the sharpening sevenfold if it
  // were not limited.
  half.values = {0.0f, 0.0f, 7.0f};
  auto masked = luma_unsharp::sharpen_luma_in_mask(neg, half, 1.0f);
  ASSERT_TRUE(masked.ok());
  EXPECT_EQ(masked->data[0], 0.0f);
  EXPECT_EQ(masked->data[3], 0.0f);
  // The blur reads the negative value as it is: the mean is 2.5 / 3 = 0.8333, so pixel 2 becomes 3
  // + 2.1667 × 1.5 = 6.25. Flooring the input before the blur would give a mean of 1 and a result
  // of 6.
  const float y_mean = (-0.5f + 0.0f + 3.0f) / 3.0f;
  EXPECT_NEAR(masked->data[6], 3.0f + (3.0f - y_mean) * 1.5f, 1e-4);
}

// The blur of a constant is the same constant, borders included, so there is no difference to
// amplify. The image is 9 wide and 7 high while the mask takes rows first; mixing up the two
// orders would be refused as a size mismatch.
TEST(LumaUnsharp, FlatImagesComeBackUnchanged) {
  WorkingRgb flat = display_image(9, 7, 0.4f, 0.5f, 0.6f);
  auto out = luma_unsharp::sharpen_luma_in_mask(flat, FloatMask(7, 9, 1.0f), 1.0f);
  ASSERT_TRUE(out.ok());
  for (std::size_t i = 0; i < flat.data.size(); ++i) EXPECT_NEAR(out->data[i], flat.data[i], 1e-6);
}

// ---- teeth ----------------------------------------------------------------

TEST(TeethWhitening, DisplayPixelCases) {
  // The effective strength k is t × strength × 0.72. V rises by (1 − V) × k × 0.2, so white has no
  // room to gain, and V 0.8 becomes 0.8 + 0.2 × 0.72 × 0.2 = 0.8288. With saturation 0.24 the
  // smallest channel is then 0.8288 × 0.76 = 0.6299.
  struct Case {
    float in[3], t, strength;
    bool changed;
    float out[3];
  } cases[] = {
      {{1.0f, 1.0f, 1.0f}, 1.0f, 1.0f, true, {1.0f, 1.0f, 1.0f}},           // white stays white
      {{0.5f, 0.5f, 0.5f}, 1.0f, 1.0f, true, {0.572f, 0.572f, 0.572f}},     // grey gains 0.5 × 0.72 × 0.2
      {{0.8f, 0.7f, 0.5f}, 1.0f, 1.0f, true, {0.8288f, 0.7625f, 0.6299f}},  // h 40, s 0.375 → 0.24
      {{0.8f, 0.7f, 0.5f}, 0.02f, 0.5f, false, {0.8f, 0.7f, 0.5f}},         // k = 0.0072 < 0.01
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in[0]);
    // The output starts as the input, so the unchanged case holds whether or not the function
    // writes to it.
    float out[3] = {c.in[0], c.in[1], c.in[2]};
    EXPECT_EQ(teeth_adjustment::whiten_display_pixel(c.in, c.t, c.strength, out), c.changed);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.out[k], 1e-4);
  }
  // A red maximum with g < b computes a negative hue; it is moved by 360 before the sector.
  const float pink[3] = {0.8f, 0.3f, 0.5f};
  // Here the hue is 60 × (0.3 − 0.5) / 0.5 = −24, that is 336. Whitening changes saturation and
  // value, so the hue read back must still be 336; a wrong sector would swap channels and show up
  // as another hue.
  float out[3];
  ASSERT_TRUE(teeth_adjustment::whiten_display_pixel(pink, 1.0f, 1.0f, out));
  EXPECT_NEAR(retouch_kernels::to_hsv(out, 1e-6f).h, 336.0f, 0.05f);
}

TEST(TeethWhitening, BrightnessGateOnAWideMouth) {
  // The centre of a 60-pixel mouth lies beyond both blurs' reach, so its
  // mask is smoothstep(gate): 0 at 0.14, s(s(0.5)) = 0.5 → s(0.5) = 0.5 at 0.25, 1 at 0.35.
  const std::vector<bridge::FaceDetection> faces = {testing::face_with_classes({{11, 20, 20, 79, 79}})};
  // The value 0.25 sits at the middle of the gate, and smoothstep maps 0.5 to itself (0.25 × (3 −
  // 1) = 0.5), so applying it twice still gives 0.5.
  for (auto [v, expected] : {std::pair{0.14f, 0.0f}, {0.25f, 0.5f}, {0.35f, 1.0f}, {0.9f, 1.0f}}) {
    SCOPED_TRACE(v);
    auto mask = teeth_adjustment::build_teeth_mask(faces, display_image(100, 100, v, v, v));
    ASSERT_TRUE(mask.ok());
    ASSERT_TRUE(mask->has_value());
    // The core is the mouth's box 20..79 widened by 5 pixels on each side. It depends on the
    // classes, not on the brightness, so it is the same for all four greys, even when the mask is
    // 0 at the centre.
    EXPECT_EQ((*mask)->core, (teeth_adjustment::MaskBox{15, 84, 15, 84}));
    EXPECT_NEAR((*mask)->mask.at(50, 50), expected, 1e-4);
  }
}

// The comparisons are exact: a trip through display values and back would already change the last
// bits, so these cases have to return before any pixel is converted.
TEST(TeethWhitening, NothingToWhitenGivesAnExactCopy) {
  const WorkingRgb img = display_image(64, 64, 0.8f, 0.75f, 0.6f);
  bridge::FaceDetection no_parsing;
  const std::vector<bridge::FaceDetection> mouth = {testing::face_with_classes({{11, 10, 10, 40, 40}})};
  // Three ways to have no teeth area: no parsing, a parsing without class 11, and a class 11 area
  // that the two lip rectangles cover completely, rows 10 to 25 and 26 to 40.
  const std::vector<bridge::FaceDetection> cases[] = {
      {no_parsing},
      {testing::face_with_classes({{1, 10, 10, 40, 40}})},  // skin only, no mouth interior
      {testing::face_with_classes({{11, 10, 10, 40, 40}, {12, 10, 10, 40, 25}, {13, 10, 26, 40, 40}})},  // all lips
  };
  for (const auto& faces : cases) {
    auto out = teeth_adjustment::whiten_teeth_cpu(faces, img, 1.0f);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->data, img.data);
  }
  // Here the mouth is usable and the strength alone must stop the work; a negative strength counts
  // as none.
  for (float strength : {0.0f, -0.5f}) {
    auto out = teeth_adjustment::whiten_teeth_cpu(mouth, img, strength);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->data, img.data);
  }
}

TEST(TeethWhitening, WhitensInsideTheCoreBoxOnly) {
  // Mouth against the top-left corner: the core box is clipped at 0.
  const std::vector<bridge::FaceDetection> faces = {testing::face_with_classes({{11, 0, 2, 20, 20}})};
  const WorkingRgb img = display_image(64, 64, 0.8f, 0.7f, 0.5f);
  auto mask = teeth_adjustment::build_teeth_mask(faces, img);
  ASSERT_TRUE(mask.ok() && mask->has_value());
  // The mouth's box is x 0..20, y 2..20. Widened by 5 it would start at −5 and −3, which are
  // clipped to 0, and it ends at 25 both ways.
  EXPECT_EQ((*mask)->core, (teeth_adjustment::MaskBox{0, 25, 0, 25}));
  auto out = teeth_adjustment::whiten_teeth_cpu(faces, img, 1.0f);
  ASSERT_TRUE(out.ok());
  const auto centre = display_of(*out, 8, 10);
  // The same colour and result as in the single-pixel case at full strength, with a wider
  // tolerance for the trip through the working space and the blurred mask.
  EXPECT_NEAR(centre[0], 0.8288f, 2e-3);
  EXPECT_NEAR(centre[2], 0.6299f, 2e-3);
  // Column 26 is the first one past the core's right edge at 25. From there on the values must be
  // bit for bit those of the input, so pixels outside the box may not be converted either.
  for (std::size_t y = 0; y < 64; ++y)
    for (std::size_t x = 26; x < 64; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(out->data[(y * 64 + x) * 3 + c], img.data[(y * 64 + x) * 3 + c]) << x << "," << y;
}

// ---- unification parameters ----------------------------------------------

skin_adjustment::LumaHistogram histogram_at(std::initializer_list<std::pair<std::size_t, std::uint64_t>> bins) {
  skin_adjustment::LumaHistogram h;
  for (auto [b, n] : bins) {
    // Adding to bin and count together keeps the count equal to the sum of the bins, which the
    // median and the darker share in level_target depend on.
    h.bins[b] += n;
    h.count += n;
  }
  return h;
}

TEST(SkinToneUnify, AlphaFactorsByBodyMedian) {
  using skin_adjustment::FaceReference;
  // With all pixels in one bin the darker share is either 0 or 1, so alpha starts from 0.4 or from
  // the cap. The medians 79, 80 and 100 sit on the edges of the factors 1.4, 1.2 and 1: for
  // example 0.4 × 1.4 = 0.56 at 79, but 0.48 at 80.
  struct Case {
    std::size_t body_bin;
    std::optional<FaceReference> face;
    float degree, target, alpha;
  } cases[] = {
      {79, std::nullopt, 1.0f, 79, 0.4f * 1.4f},               // nothing below the body median itself
      {80, std::nullopt, 1.0f, 80, 0.4f * 1.2f},
      {100, std::nullopt, 0.5f, 100, 0.4f * 0.5f},
      {100, FaceReference{150, 20}, 1.0f, 150, 1.2f},          // all body darker: 0.4 + 1 capped at 1.2
      {50, FaceReference{0.5f, 20}, 1.0f, 0.5f, 0.4f * 1.4f},  // target below 1: no bin is darker
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body_bin);
    const auto t = skin_adjustment::level_target(histogram_at({{c.body_bin, 10}}), c.face, c.degree);
    EXPECT_EQ(t.body_median, float(c.body_bin));
    EXPECT_EQ(t.target_y, c.target);
    EXPECT_NEAR(t.alpha, c.alpha, 1e-6);
  }
  // Half of the body below a face target of 120: alpha 0.9.
  const auto half = skin_adjustment::level_target(histogram_at({{110, 5}, {130, 5}}), FaceReference{120, 0}, 1.0f);
  // The median is 110, the first bin where the running sum reaches 5 of 10, so no factor for dark
  // skin applies. Bin 110 lies below the target and 130 does not: 0.4 + 5 / 10 = 0.9.
  EXPECT_NEAR(half.alpha, 0.9f, 1e-6);
}

TEST(SkinToneUnify, FacesCombineByPixelCount) {
  // Each entry is median luminance, mean hue and pixel count. The hues 350 and 10 lie on both
  // sides of 0, where a plain average would land on the opposite colour.
  const MaskedToneStats a{100, 350, 200}, b{140, 10, 200}, c{140, 10, 600};
  auto even = skin_adjustment::combine_face_stats(std::vector{a, b});
  ASSERT_TRUE(even);
  EXPECT_NEAR(even->median, 120.0f, 1e-4);
  // A result just under 360 is as good as one just above 0. Shifting by 180 before the remainder
  // maps 359.9999 to −0.0001, while a wrong 180 would become −180.
  EXPECT_NEAR(std::fmod(even->hue + 180.0f, 360.0f) - 180.0f, 0.0f, 1e-3);  // 0, not 180
  auto weighted = skin_adjustment::combine_face_stats(std::vector{a, c});
  // (100 × 200 + 140 × 600) / 800 = 130.
  EXPECT_NEAR(weighted->median, 130.0f, 1e-4);
  // A single face is passed through without the sine and cosine, hence the exact comparisons.
  auto single = skin_adjustment::combine_face_stats(std::vector{MaskedToneStats{90, 33, 100}});
  EXPECT_EQ(single->median, 90.0f);
  EXPECT_EQ(single->hue, 33.0f);
  EXPECT_FALSE(skin_adjustment::combine_face_stats({}).has_value());
}

TEST(SkinToneUnify, ParamsFromTheBodyAloneAndTheirRefusals) {
  WorkingRgb img = display_image(40, 30, 0.6f, 0.45f, 0.35f);
  FloatMask body(30, 40);
  for (std::size_t y = 5; y < 25; ++y)
    for (std::size_t x = 5; x < 35; ++x) body.at(y, x) = 1.0f;
  const auto in = testing::fixed_mask_inputs(body);
  auto p = skin_adjustment::adjust_skin_tone_cpu(in, img, body, 0.7f);
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->use_face_ref);
  // This comes to 0.48345 × 255 = 123.28. The histogram has whole bins, so the median is the
  // floor, 123.
  const float luma = (0.299f * 0.6f + 0.587f * 0.45f + 0.114f * 0.35f) * 255.0f;
  EXPECT_EQ(p->target_y, std::floor(luma));
  // Without a face the body's own median is the target.
  EXPECT_EQ(p->median_y, p->target_y);
  EXPECT_NEAR(p->h_mean, 24.0f, 0.05f);  // hue of (0.6, 0.45, 0.35)
  EXPECT_EQ(p->gamma, 1.4f);
  EXPECT_EQ(p->unify_degree, 0.7f);
  // This degree is just below the floor of 0.00001, so nothing is measured.
  EXPECT_FALSE(skin_adjustment::adjust_skin_tone_cpu(in, img, body, 0.000009f));
  // A mask value has to exceed the selection threshold. At 20/255 throughout no pixel is selected,
  // the histogram stays empty and there are no parameters.
  EXPECT_FALSE(skin_adjustment::adjust_skin_tone_cpu(in, img, FloatMask(30, 40, 20.0f / 255.0f), 1.0f));
}

// A face of one colour over rows 0..19 and a darker body below, 60 × 60.
struct FaceAndBody {
  WorkingRgb image = display_image(60, 60, 0.45f, 0.3f, 0.25f);
  FloatMask body = FloatMask(60, 60);
  std::vector<bridge::FaceDetection> faces;
  // The face colour always fills rows 0..19; face_rows and nose_rows set just the extent of the
  // parsing classes. Their sum should stay within 20 so that the face is measured on its own
  // colour, and face_rows must be at least 1 when there is a face, as face_rows − 1 is unsigned.
  FaceAndBody(std::size_t face_rows, bool with_face, std::size_t nose_rows = 0) {
    const WorkingRgb face = display_image(60, 60, 0.8f, 0.6f, 0.5f);
    std::copy(face.data.begin(), face.data.begin() + std::ptrdiff_t(60 * 20 * 3), image.data.begin());
    // The body mask starts at row 25, so it takes in none of the face's colour.
    for (std::size_t y = 25; y < 60; ++y)
      for (std::size_t x = 0; x < 60; ++x) body.at(y, x) = 1.0f;
    if (with_face && nose_rows == 0) faces = {testing::face_with_classes({{1, 0, 0, 59, face_rows - 1}})};
    if (with_face && nose_rows > 0)  // the nose joins the skin below it
      faces = {testing::face_with_classes({{1, 0, 0, 59, face_rows - 1}, {10, 0, face_rows, 59, face_rows + nose_rows - 1}})};
  }
};

TEST(SkinToneUnify, OneFaceGivesTheReferenceWhenItsSkinAndNoseHaveAHundredPixels) {
  // The lumas come to 165 for the face and 86 for the body, far enough apart to tell which one
  // became the target.
  const float face_luma = std::floor((0.299f * 0.8f + 0.587f * 0.6f + 0.114f * 0.5f) * 255.0f);
  const float body_luma = std::floor((0.299f * 0.45f + 0.587f * 0.3f + 0.114f * 0.25f) * 255.0f);
  struct Case {
    std::size_t face_rows;
    bool with_face, reference;
    float target;
    std::size_t nose_rows = 0;
  } cases[] = {{20, true, true, face_luma},
               {1, true, false, body_luma},
               {20, false, false, body_luma},
               {1, true, true, face_luma, 1}};  // 60 skin pixels and 60 of nose reach the hundred together
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face_rows * 10 + c.nose_rows);
    FaceAndBody f(c.face_rows, c.with_face, c.nose_rows);
    auto p = skin_adjustment::adjust_skin_tone_cpu(testing::fixed_mask_inputs(f.body, f.faces), f.image, f.body, 1.0f);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->use_face_ref, c.reference);
    EXPECT_EQ(p->target_y, c.target);
    EXPECT_NEAR(p->h_mean, c.reference ? 20.0f : 15.0f, 0.05f);  // hue of the face, or of the body
  }
}

// ---- CPU stage B ------------------------------------------------------------

TEST(SkinAdjust, GlowIsBlurredAtMostEightHundredWide) {
  using P = std::pair<std::uint32_t, std::uint32_t>;
  // The longer side 4000 is scaled by 0.2 to 800, which takes 3000 to 600. A longer side of
  // exactly 800 is kept, and for 801 × 1 the short side 0.9988 rounds to 1.
  EXPECT_EQ(skin_adjustment::glow_working_size(4000, 3000), (P{800, 600}));
  EXPECT_EQ(skin_adjustment::glow_working_size(640, 480), (P{640, 480}));
  EXPECT_EQ(skin_adjustment::glow_working_size(800, 20), (P{800, 20}));
  EXPECT_EQ(skin_adjustment::glow_working_size(801, 1), (P{800, 1}));
}

TEST(SkinAdjust, WhiteningMovesSixteenPercentAtLuminanceHalf) {
  const float lin[3] = {0.5f, 0.5f, 0.5f};
  float pixel[3];
  working_rgb::mul(working_rgb::linear_srgb_to_working(), lin, pixel);
  // Two equal pixels, one inside the mask and one outside, so that the second serves as the
  // control.
  WorkingRgb img{{pixel[0], pixel[1], pixel[2], pixel[0], pixel[1], pixel[2]}, 2, 1};
  FloatMask mask(1, 2);
  mask.values = {1.0f, 0.0f};
  skin_adjustment::SkinToneSettings s;
  s.whitening = 0.2f;
  auto out = skin_adjustment::adjust_skin_working_rgb(testing::fixed_mask_inputs(mask), img, s);
  ASSERT_TRUE(out.ok());
  float got[3];
  working_rgb::mul(working_rgb::working_to_linear_srgb(), out->data.data(), got);
  // Degree 0.2 moves a mid grey 16 % of the way to white: 0.5 + 0.5 × 0.16 = 0.58.
  for (float v : got) EXPECT_NEAR(v, 0.5f + 0.5f * 0.16f, 1e-4);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out->data[3 + c], img.data[3 + c], 1e-6);
}

TEST(SkinAdjust, BrighteningLeavesDarkAndUnmaskedPixelsAndGlowsHighlights) {
  // A dark masked row with a mid grey at 40, a bright one at 60, white at 80
  // and an unmasked mid grey at 99; the glow's blur reaches 18 pixels, so
  // pixels 0 and 99 are out of its reach.
  std::vector<float> lin_row(100, 0.1f);
  // The 0.6 appears twice, masked at 40 and unmasked at 99, so the mask alone explains the
  // different results. Pixel 99 is 19 away from the white one, just past the blur's reach.
  lin_row[40] = 0.6f, lin_row[60] = 0.95f, lin_row[80] = 1.0f, lin_row[99] = 0.6f;
  WorkingRgb img{{}, 100, 1};
  for (float v : lin_row) {
    float lin[3] = {v, v, v}, p[3];
    working_rgb::mul(working_rgb::linear_srgb_to_working(), lin, p);
    img.data.insert(img.data.end(), p, p + 3);
  }
  FloatMask mask(1, 100, 1.0f);
  mask.at(0, 99) = 0.0f;
  skin_adjustment::SkinToneSettings s;
  s.brightness = 1.0f;
  auto out = skin_adjustment::adjust_skin_working_rgb(testing::fixed_mask_inputs(mask), img, s);
  ASSERT_TRUE(out.ok());
  auto lin_at = [&](const WorkingRgb& im, int x) {
    float l[3];
    working_rgb::mul(working_rgb::working_to_linear_srgb(), im.data.data() + x * 3, l);
    // The pixels are grey, so one channel is enough.
    return l[1];
  };
  EXPECT_NEAR(lin_at(*out, 0), 0.1f, 1e-5);
  EXPECT_NEAR(lin_at(*out, 99), 0.6f, 1e-5);
  // White has no room left, and neither the lift nor the glow may push it past 1.
  EXPECT_NEAR(lin_at(*out, 80), 1.0f, 1e-5);
  // Lift of V 0.6: + 0.4 × 1.2 × 0.3536 = 0.7697; the glow then adds to highlights.
  EXPECT_GT(lin_at(*out, 40), 0.7697f);
  EXPECT_GT(lin_at(*out, 60), 0.95f);
  EXPECT_LE(lin_at(*out, 60), 1.0f);
}

TEST(SkinAdjust, EmptyUnifyMaskAndPresetSkipTheirSteps) {
  const WorkingRgb img = display_image(8, 6, 0.6f, 0.45f, 0.35f);
  skin_adjustment::SkinToneSettings s;
  s.unify_body = 1.0f;
  auto unified = skin_adjustment::adjust_skin_working_rgb(testing::fixed_mask_inputs(FloatMask(6, 8, 0.1f)), img, s);
  ASSERT_TRUE(unified.ok());
  EXPECT_EQ(unified->data, img.data);  // 0.1 is below the clean-up cut: nothing above 0

  skin_adjustment::SkinToneSettings warm;
  warm.temperature = 0.5f;
  // A preset from 1 to 8 with a degree above the floor is active, which leaves the temperature to
  // a later step.
  warm.preset_index = 3;
  warm.preset_degree = 0.5f;
  auto preset = skin_adjustment::adjust_skin_working_rgb(testing::fixed_mask_inputs(FloatMask(6, 8, 1.0f)), img, warm);
  ASSERT_TRUE(preset.ok());
  EXPECT_EQ(preset->data, img.data);
  warm.preset_index = 9;  // no preset: temperature applies here
  auto applied = skin_adjustment::adjust_skin_working_rgb(testing::fixed_mask_inputs(FloatMask(6, 8, 1.0f)), img, warm);
  ASSERT_TRUE(applied.ok());
  EXPECT_NE(applied->data, img.data);
}

TEST(SkinAdjust, UnificationLiftsTheBodyTowardTheFace) {
  FaceAndBody f(20, true);
  FloatMask skin = f.body;
  skin_adjustment::SkinToneSettings s;
  s.unify_body = 1.0f;
  auto out = skin_adjustment::adjust_skin_working_rgb(testing::fixed_mask_inputs(skin, f.faces), f.image, s);
  ASSERT_TRUE(out.ok());
  auto luma = [](const std::vector<float>& d) { return 0.299f * d[0] + 0.587f * d[1] + 0.114f * d[2]; };
  const float before = luma(display_of(f.image, 30, 45)), after = luma(display_of(*out, 30, 45));
  const float face = luma(display_of(f.image, 30, 5));
  // The body starts at a luma of about 0.34 and the face is at about 0.65. The result must have
  // moved clearly upward without reaching the face.
  EXPECT_GT(after, before + 0.01f);
  EXPECT_LT(after, face);
  EXPECT_EQ(display_of(*out, 30, 5), display_of(f.image, 30, 5));  // the face itself is outside the body mask
  EXPECT_NEAR(retouch_kernels::to_hsv(display_of(*out, 30, 45).data(), 1e-6f).h, 20.0f, 0.5f);  // body hue 15 turned to the face's 20
}

TEST(SkinAdjust, MissingSkinSegmentationFailsTheStepThatNeedsIt) {
  const WorkingRgb img = display_image(4, 4, 0.5f, 0.5f, 0.5f);
  skin_adjustment::SkinToneSettings none;
  // The fixture reports an empty mask as missing segmentation. With all strengths at 0 no step
  // asks for the mask, so the call still succeeds.
  auto untouched = skin_adjustment::adjust_skin_working_rgb(testing::fixed_mask_inputs(FloatMask{}), img, none);
  ASSERT_TRUE(untouched.ok());
  EXPECT_EQ(untouched->data, img.data);
  skin_adjustment::SkinToneSettings whiten;
  whiten.whitening = 0.3f;
  auto failed = skin_adjustment::adjust_skin_working_rgb(testing::fixed_mask_inputs(FloatMask{}), img, whiten);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "无 skin_mask");
}

}  // namespace
}  // namespace zv
