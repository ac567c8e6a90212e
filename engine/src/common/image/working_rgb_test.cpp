/*
 * Pins down the conversions between 8-bit sRGB, the working space and display values, along with
 * buffer checks and downscaling. Single pixels carry the colour cases, so each expected number can
 * be traced by hand.
 */
#include "common/image/working_rgb.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zv::working_rgb {
namespace {

Rgb8Image one_pixel(uint8_t r, uint8_t g, uint8_t b) { return Rgb8Image{1, 1, {r, g, b}}; }

TEST(WorkingRgb, DerivedMatricesMatchTheirPublishedRows) {
  // In both matrices each group of three adds up to 1, so neutral greys stay neutral in either
  // direction.
  const Mat3 fwd = {2.0340765f, -0.7273344f, -0.30674183f, -0.22881353f, 1.2317302f, -0.002916919f,
                    -0.008569777f, -0.15328664f, 1.1618567f};
  const Mat3 inv = {0.5293458f, 0.33007282f, 0.1405813f, 0.09837442f, 0.87346107f, 0.028164716f,
                    0.0168832f, 0.11767249f, 0.8654442f};
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(working_to_linear_srgb()[i], fwd[i], 2e-6f) << i;
    EXPECT_NEAR(linear_srgb_to_working()[i], inv[i], 2e-6f) << i;
  }
}

TEST(WorkingRgb, RoundTripKeepsMidtonesAndRollsOffWhite) {
  struct Case {
    // White returns as 249 because the display shoulder maps luminance 1.0 to 0.95, which encodes
    // to about 0.9777, or 249.3 of 255. Pure red, green and blue have luminances below 0.9 and
    // come back unchanged.
    uint8_t in[3];
    uint8_t out[3];
  } cases[] = {{{255, 255, 255}, {249, 249, 249}}, {{128, 128, 128}, {128, 128, 128}},
               {{255, 0, 0}, {255, 0, 0}},       {{0, 255, 0}, {0, 255, 0}},
               {{0, 0, 255}, {0, 0, 255}},       {{0, 0, 0}, {0, 0, 0}}};
  for (const auto& c : cases) {
    // Packs the three channels into one number for the failure message: 128, 128, 128 shows as
    // 128128128.
    SCOPED_TRACE(int(c.in[0]) * 1000000 + int(c.in[1]) * 1000 + c.in[2]);
    const WorkingRgb w = from_srgb8(one_pixel(c.in[0], c.in[1], c.in[2]));
    const Rgb8Image back = to_srgb8(w);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(back.data[k], c.out[k]);
  }
  const WorkingRgb white = from_srgb8(one_pixel(255, 255, 255));
  // White is still 1.0 in the working space, so the roll-off belongs to the display step and not
  // to the import.
  for (float v : white.data) EXPECT_NEAR(v, 1.0f, 1e-3f);
}

TEST(WorkingRgb, ShoulderStartsStrictlyAboveLuminancePointNine) {
  // A neutral working pixel at linear 0.9 has luminance 0.9: not compressed.
  const float lin[3] = {0.9f, 0.9f, 0.9f};
  float working[3], display[3];
  mul(linear_srgb_to_working(), lin, working);
  encode_display_pixel(working, display);
  EXPECT_NEAR(display[0], srgb_encode(0.9f), 2e-5f);
  // Luminance 1.0 lands on 0.95.
  const float one[3] = {1.0f, 1.0f, 1.0f};
  mul(linear_srgb_to_working(), one, working);
  encode_display_pixel(working, display);
  EXPECT_NEAR(display[1], srgb_encode(0.95f), 1e-4f);
  // A negative linear component is set to zero before the shoulder.
  const float negative[3] = {-0.2f, 0.5f, 0.5f};
  mul(linear_srgb_to_working(), negative, working);
  encode_display_pixel(working, display);
  EXPECT_EQ(display[0], 0.0f);
  // With red set to zero the luminance is about 0.39, well under 0.9, so green is plainly encoded.
  EXPECT_NEAR(display[1], srgb_encode(0.5f), 1e-4f);
}

TEST(WorkingRgb, BufferConstructorsCheckLengthsAndClamp) {
  // Holds 11 floats where a 2 x 2 image needs 12. The constructors differ in argument order: the
  // linear one takes the sizes before the buffer.
  const std::vector<float> short_buf(2 * 2 * 3 - 1, 0.5f);
  EXPECT_EQ(from_srgb01_f32(short_buf, 2, 2).message(), "gpu_srgb01_f32 len mismatch");
  EXPECT_EQ(from_linear_prophoto_f32(2, 2, short_buf).message(), "linear_prophoto_f32 len mismatch");
  EXPECT_EQ(from_gpu_prophoto_f32(short_buf, 2, 2).message(), "gpu_prophoto_f32 len mismatch");

  auto lin = from_linear_prophoto_f32(1, 1, {5.0f, -0.2f, std::nanf("")});
  ASSERT_TRUE(lin.ok());
  // Negative and NaN inputs become 0 but 5.0 survives, so linear input has no upper limit.
  EXPECT_EQ(lin->data, (std::vector<float>{5.0f, 0.0f, 0.0f}));

  // This constructor limits both ends. Comparing with an input already in range avoids spelling
  // out the converted values.
  auto over = from_srgb01_f32({1.7f, -0.3f, 1.0f}, 1, 1);
  auto clamped = from_srgb01_f32({1.0f, 0.0f, 1.0f}, 1, 1);
  ASSERT_TRUE(over.ok() && clamped.ok());
  EXPECT_EQ(over->data, clamped->data);

  // A 2 x 1 image needs 6 floats; with 5, the conversion has to throw instead of reading past the
  // end.
  WorkingRgb broken{std::vector<float>(5), 2, 1};
  EXPECT_THROW(to_srgb8(broken), std::logic_error);
}

TEST(WorkingRgb, DownscaleTo1024Sizes) {
  struct Case {
    // The longer side becomes 1024 and the other follows: 2000 * 1024 / 3000 is 682.67, rounded to
    // 683. A height of 1 would shrink to 0.256 and is held at 1.
    uint32_t w, h, ew, eh;
  } cases[] = {{1024, 700, 1024, 700}, {4000, 1, 1024, 1}, {3000, 2000, 1024, 683}};
  for (const auto& c : cases) {
    WorkingRgb img{std::vector<float>(size_t(c.w) * c.h * 3), c.w, c.h};
    // The values climb through 997 steps before repeating, so an unscaled copy shifted by a few
    // pixels would not compare equal.
    for (size_t i = 0; i < img.data.size(); ++i) img.data[i] = float(i % 997);
    const WorkingRgb small = downscale_to_1024(img);
    EXPECT_EQ(small.width, c.ew);
    EXPECT_EQ(small.height, c.eh);
    if (c.w == c.ew && c.h == c.eh) {
      EXPECT_EQ(small.data, img.data);
    }
  }
  // Nearest neighbour takes the top-left source pixel of each cell.
  WorkingRgb wide{std::vector<float>(2048 * 1 * 3), 2048, 1};
  for (uint32_t x = 0; x < 2048; ++x) wide.data[x * 3] = float(x);
  const WorkingRgb half = downscale_to_1024(wide);
  // Each output pixel spans two source columns: output 1 covers columns 2 and 3 and takes 2, and
  // output 1023 takes 2046.
  EXPECT_EQ(half.data[3 * 1], 2.0f);
  EXPECT_EQ(half.data[3 * 1023], 2046.0f);
}

}  // namespace
}  // namespace zv::working_rgb
