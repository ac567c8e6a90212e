/*
 * Exercises the size-bounded decodes and the JPEG region decodes on pictures generated into
 * temporary directories. Expected sizes are worked out by hand from the scale and rounding rules,
 * while pixels are compared between two routes that should agree. Several cases name files that
 * are never written, to show that the answer for a RAW extension does not depend on reading
 * anything.
 */
#include "common/image/size_bounded_decode.hpp"

#include <gtest/gtest.h>

#include "common/image/image_test_fixtures.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/region_decode.hpp"
#include "common/image/size_rules.hpp"

namespace zv::image_utils {
namespace {

TEST(SizeBounded, ScaleChoiceAndTargetSize) {
  // 6000 / 8 = 750 misses 1024 but reaches 700, hence 4 here and 8 on the next line.
  EXPECT_EQ(choose_scale_denominator(6000, 1024), 4u);
  EXPECT_EQ(choose_scale_denominator(6000, 700), 8u);
  EXPECT_EQ(choose_scale_denominator(6000, 6000), 1u);
  // The short side is 4000 * 1024 / 6000 = 682.67, rounded to 683. The portrait case below must
  // give the same pair swapped.
  EXPECT_EQ(fit_size_within(6000, 4000, 1024), (std::pair<uint32_t, uint32_t>{1024, 683}));
  EXPECT_EQ(fit_size_within(6000, 4000, 700), (std::pair<uint32_t, uint32_t>{700, 467}));
  EXPECT_EQ(fit_size_within(4000, 6000, 1024), (std::pair<uint32_t, uint32_t>{683, 1024}));
  EXPECT_EQ(fit_size_within(6000, 4000, 6000), (std::pair<uint32_t, uint32_t>{6000, 4000}));
  // The height scales to 0.256 and rounds to 0, then is raised to 1.
  EXPECT_EQ(fit_size_within(4000, 1, 1024), (std::pair<uint32_t, uint32_t>{1024, 1}));
}

TEST(SizeBounded, JpegDecodesScaledAndUprightOthersReduceAfterwards) {
  const std::string dir = testing_image::temp_dir("bounded");
  const auto jpeg = testing_image::make_jpeg(testing_image::pattern(600, 400), 90);
  // Orientation 6 is a quarter turn, so the stored 600x400 becomes 400x600 upright. Bounded to
  // 100, the width is 400 / 6 = 66.67, rounded to 67.
  testing_image::write_file(dir + "/p6.JPG", testing_image::with_orientation(jpeg, 6));
  auto rotated = open_image_within(dir + "/p6.JPG", 100);
  ASSERT_TRUE(rotated.ok()) << rotated.message();
  EXPECT_EQ(rotated->width, 67u);
  EXPECT_EQ(rotated->height, 100u);
  // Takes the upright size, not the stored one. Equal bytes show that open_image_within returned
  // the scaled decode's pixels for this file.
  auto scaled = decode_jpeg_scaled(dir + "/p6.JPG", 400, 600, 100);
  ASSERT_TRUE(scaled.ok());
  EXPECT_EQ(to_rgb8(*scaled).data, to_rgb8(*rotated).data);
  // A JPEG named .png is decoded fully and then reduced.
  testing_image::write_file(dir + "/named.png", jpeg);
  auto full = open_image_within(dir + "/named.png", 150);
  ASSERT_TRUE(full.ok()) << full.message();
  EXPECT_EQ(full->width, 150u);
  EXPECT_EQ(full->height, 100u);
  // PNG with alpha reaches the general codec only when libspng fails, so
  // it comes back as 8-bit RGB here; the size rule still holds.
  std::vector<uint8_t> rgba(50 * 50 * 4, 200);
  testing_image::write_file(dir + "/a.png", testing_image::make_png(50, 50, true, 8, rgba));
  auto png = open_image_within(dir + "/a.png", 10);
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png->width, 10u);
  // The zero bound is refused before the path is looked at, so a readable file makes no
  // difference.
  EXPECT_FALSE(open_image_within(dir + "/a.png", 0).ok());
  EXPECT_EQ(decode_jpeg_scaled(dir + "/x.cr2", 1, 1, 1).message(), "RAW 不可用 TurboJPEG");
}

// The DCT's scale alone: the coarsest keeping the side asked for, upright,
// the same pixels as the scaled decode that fits exactly that size; a
// stream cut short is refused rather than read with grey rows.
TEST(SizeBounded, JpegAtLeastASideKeepsTheDctScale) {
  const std::string dir = testing_image::temp_dir("at_least");
  const auto jpeg = testing_image::make_jpeg(testing_image::pattern(800, 600), 90);
  testing_image::write_file(dir + "/p.jpg", jpeg);
  testing_image::write_file(dir + "/p6.jpg", testing_image::with_orientation(jpeg, 6));
  // An 800x600 source offers longer sides of 100, 200, 400 and 800. Asking for 100 is met exactly
  // by 1/8, 101 needs 1/4, and 401 just misses 1/2 and takes the full size. 5000 is out of reach
  // and also yields 800x600, since nothing is enlarged.
  const struct {
    uint32_t side, width, height;
  } cases[] = {{100, 100, 75}, {101, 200, 150}, {200, 200, 150}, {401, 800, 600}, {5000, 800, 600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    auto plain = decode_jpeg_at_least(dir + "/p.jpg", c.side);
    ASSERT_TRUE(plain.ok()) << plain.message();
    EXPECT_EQ(plain->width, c.width);
    EXPECT_EQ(plain->height, c.height);
    auto turned = decode_jpeg_at_least(dir + "/p6.jpg", c.side);
    ASSERT_TRUE(turned.ok()) << turned.message();
    EXPECT_EQ(turned->width, c.height);
    EXPECT_EQ(turned->height, c.width);
    // The size passed is the one the scale already gives, so no resampling runs and the bytes can
    // be compared for equality.
    auto fitted = decode_jpeg_scaled_to(dir + "/p6.jpg", c.side, c.height, c.width);
    ASSERT_TRUE(fitted.ok());
    EXPECT_EQ(to_rgb8(*turned).data, to_rgb8(*fitted).data);
  }
  // The cut stream ends inside its data. TurboJPEG reports that as a warning, which decompress_rgb
  // turns into an error.
  testing_image::write_file(dir + "/cut.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)));
  EXPECT_FALSE(decode_jpeg_at_least(dir + "/cut.jpg", 200).ok());
  EXPECT_EQ(decode_jpeg_at_least(dir + "/x.cr2", 1).message(), "RAW 不可用 TurboJPEG");
}

// Covers both sides of the limit: a longer side of exactly 4096 passes through, while 8000x6
// shrinks by 0.512, its height going from 3.07 to 3.
TEST(SizeBounded, FitWithin4096) {
  DecodedImage small;
  small.width = 4096;
  small.height = 3;
  small.bytes.assign(4096 * 3 * 3, 1);
  EXPECT_EQ(fit_within_4096(small).width, 4096u);
  DecodedImage big;
  big.width = 8000;
  big.height = 6;
  big.bytes.assign(8000 * 6 * 3, 1);
  const DecodedImage out = fit_within_4096(big);
  EXPECT_EQ(out.width, 4096u);
  EXPECT_EQ(out.height, 3u);
}

TEST(RegionDecode, InpaintRegionIsExactWhicheverPathRuns) {
  const std::string dir = testing_image::temp_dir("inpaint");
  const Rgb8Image stored = testing_image::pattern(320, 240);
  const auto jpeg = testing_image::make_jpeg(stored, 95, TJSAMP_420);
  testing_image::write_file(dir + "/o6.jpg", testing_image::with_orientation(jpeg, 6));
  // The region is given in upright coordinates: the stored 320x240 is 240x320 after the turn, so y
  // = 50 counts down the longer side.
  auto roi = decode_jpeg_roi_for_inpaint(dir + "/o6.jpg", 30, 50, 64, 40);
  ASSERT_TRUE(roi.ok()) << roi.message();
  EXPECT_TRUE(roi->from_jpeg_roi);
  EXPECT_EQ(roi->image.width, 64u);
  EXPECT_EQ(roi->image.height, 40u);
  // The same region cut from the full upright decode.
  auto full = open_image(dir + "/o6.jpg");
  ASSERT_TRUE(full.ok());
  const Rgb8Image ref = crop(to_rgb8(*full), 30, 50, 64, 40);
  // JPEG pixels are compared by mean absolute difference, not equality. The region has 64 * 40 * 3
  // = 7680 bytes, so the summed difference must stay below 23040.
  double diff = 0;
  for (size_t i = 0; i < ref.data.size(); ++i) diff += std::abs(int(ref.data[i]) - int(roi->image.data[i]));
  EXPECT_LT(diff / double(ref.data.size()), 3.0);

  std::vector<uint8_t> rgb(stored.data);
  testing_image::write_file(dir + "/p.png", testing_image::make_png(320, 240, false, 8, rgb));
  auto fallback = decode_jpeg_roi_for_inpaint(dir + "/p.png", 10, 10, 20, 30);
  ASSERT_TRUE(fallback.ok());
  EXPECT_FALSE(fallback->from_jpeg_roi);
  // PNG stores its pixels losslessly, so the fallback must match the source pattern byte for byte.
  EXPECT_EQ(fallback->image.data, crop(stored, 10, 10, 20, 30).data);
  EXPECT_EQ(decode_jpeg_roi_for_inpaint(dir + "/p.png", 0, 0, 0, 10).message(), "裁切区域尺寸为 0");
}

TEST(RegionDecode, FaceRegionIsMcuAlignedOrSkipped) {
  const std::string dir = testing_image::temp_dir("face_roi");
  const auto jpeg = testing_image::make_jpeg(testing_image::pattern(3000, 200), 80, TJSAMP_420);
  testing_image::write_file(dir + "/wide.jpg", jpeg);
  // With 4:2:0 sampling an MCU is 16x16, so the cut has to start at a multiple of 16. The checks
  // below ask that it span x = 2520, which is 2500 + 40 / 2, and cover the full height of 200.
  auto roi = decode_face_roi_for_fusion(dir + "/wide.jpg", 3000, 200, 2500, 50, 40, 40);
  ASSERT_TRUE(roi.ok()) << roi.message();
  ASSERT_TRUE(roi->has_value());
  const FaceRoi& r = **roi;
  EXPECT_EQ(r.x0 % 16, 0u);
  EXPECT_EQ(r.y0, 0u);
  EXPECT_LE(r.x0, 2520u);
  EXPECT_GE(r.x0 + r.image.width, 2520u);
  EXPECT_EQ(r.image.height, 200u);
  // An empty face at the origin still yields a region, at least one MCU wide.
  auto at_origin = decode_face_roi_for_fusion(dir + "/wide.jpg", 3000, 200, 0, 0, 0, 0);
  ASSERT_TRUE(at_origin.ok() && at_origin->has_value());
  EXPECT_EQ((*at_origin)->x0, 0u);
  EXPECT_GE((*at_origin)->image.width, 16u);
  // The stated size has its sides swapped against the file's 3000x200. The call succeeds with an
  // empty optional, so callers must test has_value as well as ok.
  auto mismatch = decode_face_roi_for_fusion(dir + "/wide.jpg", 200, 3000, 10, 10, 5, 5);
  ASSERT_TRUE(mismatch.ok());
  EXPECT_FALSE(mismatch->has_value());
  auto raw = decode_face_roi_for_fusion(dir + "/x.nef", 1, 1, 0, 0, 1, 1);
  ASSERT_TRUE(raw.ok());
  EXPECT_FALSE(raw->has_value());
}

}  // namespace
}  // namespace zv::image_utils
