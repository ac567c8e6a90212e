/*
 * Checks the resize on its shortcut paths, on hard edges where the filters ring, and against the
 * general float resampler fed with a converted copy of the same image.
 */
#include "face_cluster/image_rgb8_f32.hpp"

#include <gtest/gtest.h>

#include "face_cluster/face_test_fixtures.hpp"

namespace zv::face_cluster::image_rgb8_f32 {
namespace {

TEST(ResizeRgb8ToFloat, SameSizeOnlyConvertsAndEmptySourceGivesZeros) {
  Rgb8Image img = face_testing::solid_rgb8(112, 112, 10, 128, 255);
  // Byte 150 is the red value of pixel 50 in the first row, so one odd pixel shows that position
  // and channel order survive; its neighbour must keep 10.
  img.data[3 * 50] = 77;
  const Rgba32fImage same = resize_rgb8_to_rgba32f(img, 112, 112, ResizeFilter::Lanczos3);
  EXPECT_EQ(same.pixel(50, 0)[0], 77.0f / 255.0f);
  EXPECT_EQ(same.pixel(51, 0)[0], 10.0f / 255.0f);
  EXPECT_EQ(same.pixel(51, 0)[3], 1.0f);

  const Rgba32fImage empty = resize_rgb8_to_rgba32f(Rgb8Image{0, 9, {}}, 7, 5, ResizeFilter::CatmullRom);
  EXPECT_EQ(empty.width, 7u);
  EXPECT_EQ(empty.height, 5u);
  for (float v : empty.data) ASSERT_EQ(v, 0.0f);
}

TEST(ResizeRgb8ToFloat, EdgesOvershootOnlyInsideAndResultIsClamped) {
  // Black to white edge: Lanczos3 and Catmull-Rom ring, the result stays in 0..1.
  Rgb8Image img = face_testing::solid_rgb8(40, 40, 0, 0, 0);
  // The two fills leave only one quarter of the image black, giving edges along both axes. From 40
  // pixels, side 17 tests shrinking and side 93 enlarging.
  face_testing::fill_rect(img, 20, 0, 20, 40, 255);
  face_testing::fill_rect(img, 0, 20, 40, 20, 255);
  for (auto filter : {ResizeFilter::Lanczos3, ResizeFilter::CatmullRom}) {
    for (uint32_t side : {17u, 93u}) {
      const Rgba32fImage out = resize_rgb8_to_rgba32f(img, side, side, filter);
      float lo = 1, hi = 0;
      for (size_t i = 0; i < out.data.size(); ++i) {
        lo = std::min(lo, out.data[i]);
        hi = std::max(hi, out.data[i]);
        if (i % 4 == 3) {
          ASSERT_FLOAT_EQ(out.data[i], 1.0f);
        }
      }
      EXPECT_EQ(lo, 0.0f);
      EXPECT_EQ(hi, 1.0f);
    }
  }
}

TEST(ResizeRgb8ToFloat, MatchesTheSharedResamplerOnTheFloatCopy) {
  Rgb8Image img{61, 47, std::vector<uint8_t>(61 * 47 * 3)};
  // 37 and 251 share no factor, so the bytes run through 251 different values before repeating,
  // which gives the filters uneven input in every channel.
  for (size_t i = 0; i < img.data.size(); ++i) img.data[i] = uint8_t((i * 37) % 251);
  const Rgba32fImage f = convert_region(img, 0, 0, 61, 47);
  for (auto filter : {ResizeFilter::Lanczos3, ResizeFilter::CatmullRom}) {
    const Rgba32fImage direct = resize_rgb8_to_rgba32f(img, 13, 29, filter);
    const std::vector<float> ref = image_utils::resize_f32(f.data.data(), 61, 47, 4, 13, 29, filter);
    ASSERT_EQ(direct.data.size(), ref.size());
    // The reference also resamples alpha while the direct path presets it, and its sums may round
    // differently, hence a small tolerance instead of equality.
    for (size_t i = 0; i < ref.size(); ++i) ASSERT_NEAR(direct.data[i], ref[i], 2e-6f) << i;
  }
}

}  // namespace
}  // namespace zv::face_cluster::image_rgb8_f32
