/*
 * Checks the paste stages separately and then together: tensor to pixels, bilinear sampling, the
 * two warps, the masked blend, and the sharpening with the box means under it. Most inputs are
 * flat or follow a formula, so an expected byte can be worked out by hand. Two tests compare with
 * an independent result instead: the large warp with OpenCV's warpAffine, and the banded
 * sharpening with a plain whole-table version written here. Those two also check that the
 * comparison had something to compare, so they cannot pass on empty or unchanged output.
 */
#include "live_portrait/paste/paste_back.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <tuple>

#include "common/image/image_test_fixtures.hpp"
#include "live_portrait/paste/testing/paste_fixtures.hpp"
#include "live_portrait/paste/masked_sharpen.hpp"

namespace zv::live_portrait {
namespace {

using paste_testing::kIdentityRows;
using paste_testing::solid;
using paste_testing::uniform_mask;

// A checkerboard of 0 and 200 in 1-pixel cells: every 5 × 5 mean differs
// from its centre, so any sharpening shows.
Rgb8Image checker(uint32_t w, uint32_t h) {
  // Cells with an odd x + y become 200, so (0, 0) stays 0; later expectations depend on this
  // parity.
  Rgb8Image img = solid(w, h, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      if ((x + y) % 2) std::fill_n(img.data.begin() + std::ptrdiff_t((y * w + x) * 3), 3, 200);
  return img;
}

// The six values are repeated in all three channels, so a mix-up of the planar input and the
// interleaved output shows. 0.5 is the rounding case: 0.5 × 255 = 127.5 must give 128, where
// truncation would give 127.
TEST(TensorToRgb8, ValuesRoundAndClamp) {
  const float values[] = {1.2f, -0.3f, 0.5f, 1.0f, 0.0f, NAN};
  const uint8_t want[] = {255, 0, 128, 255, 0, 0};
  FloatTensor t{{1, 3, 1, 6}, {}};
  for (int c = 0; c < 3; ++c) t.data.insert(t.data.end(), std::begin(values), std::end(values));
  auto img = tensor_to_rgb8(t);
  ASSERT_TRUE(img.ok());
  ASSERT_EQ(img->width, 6u);
  for (int i = 0; i < 6; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(img->data[i * 3 + c], want[i]) << "value " << values[i];
  // The data fits the shape here (1 × 2 × 1 × 6 = 12), so only the missing third channel can cause
  // the error.
  EXPECT_FALSE(tensor_to_rgb8({{1, 2, 1, 6}, std::vector<float>(12)}).ok());
  // The shape asks for 1 × 3 × 2 × 6 = 36 values and 18 are given.
  EXPECT_FALSE(tensor_to_rgb8({{1, 3, 2, 6}, std::vector<float>(18)}).ok());
}

TEST(SampleBilinear, CornerIsInsideAndJustBeyondIsNot) {
  const Rgb8Image img = testing_image::pattern(8, 6);
  // (7, 5) is the last pixel of an 8 × 6 image: it has no right or lower neighbour, yet it must
  // still give a sample.
  auto corner = sample_bilinear(img, 7.0f, 5.0f);
  ASSERT_TRUE(corner.has_value());
  EXPECT_EQ((*corner)[2], testing_image::px(img, 7, 5)[2]);
  // 8 − 0.999 is 7.001, just past the last column 7. There is no half-pixel margin in which the
  // edge pixel would be repeated.
  EXPECT_FALSE(sample_bilinear(img, 8 - 0.999f, 2.0f).has_value());
  EXPECT_FALSE(sample_bilinear(img, -0.001f, 2.0f).has_value());
  EXPECT_FALSE(sample_bilinear(img, NAN, 2.0f).has_value());
  EXPECT_FALSE(sample_bilinear(Rgb8Image{}, 0, 0).has_value());
}

TEST(WarpToRoi, SourceIsScaledFromTheFiveHundredTwelveFrame) {
  // Identity into a 256 source: region pixel (x, y) samples source (x/2, y/2).
  Rgb8Image src = solid(256, 256, 0);
  // The first channel holds the column number, so an output byte tells which source column was
  // sampled.
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) src.data[(y * 256 + x) * 3] = uint8_t(x);
  auto out = warp_to_roi(src, 100, 40, 20, 4, kIdentityRows);
  ASSERT_TRUE(out.ok());
  // For j = 1 the region column is 101 and the source position 50.5, halfway between 50 and 51,
  // which must round up to 51.
  for (uint32_t j = 0; j < 20; ++j) EXPECT_EQ(out->data[j * 3], uint8_t(std::round((100 + j) / 2.0))) << j;
}

TEST(WarpLargeFace, AgreesWithWarpAffineWithinOneLevel) {
  // Smooth ramps (under a level a pixel): OpenCV's samplers place positions
  // to 1/32 pixel, so sharp edges would differ by more than rounding.
  Rgb8Image smooth = solid(512, 512, 0);
  for (uint32_t y = 0; y < 512; ++y)
    for (uint32_t x = 0; x < 512; ++x) {
      uint8_t* p = smooth.data.data() + (y * 512 + x) * 3;
      p[0] = uint8_t(x / 2), p[1] = uint8_t((x + 2 * y) / 6), p[2] = uint8_t(255 - y / 2);
    }
  // A rotation by 0.3 rad at 0.43 source pixels per canvas pixel. The translations cancel the
  // region's origin, so canvas (200, 100) lands on source (30, 90).
  const float c = 0.43f * std::cos(0.3f), s = 0.43f * std::sin(0.3f);
  const WarpRows m = {c, s, -c * 200 - s * 100 + 30, -s, c, s * 200 - c * 100 + 90};
  const uint32_t x = 200, y = 100, w = 900, h = 800;
  std::vector<float> coverage(std::size_t(w) * h);
  auto ours = warp_large_face_to_paste_roi(smooth, x, y, w, h, m, coverage);
  ASSERT_TRUE(ours.ok());
  // warpAffine counts output pixels from (0, 0), so the region's origin is folded into the
  // translation column. WARP_INVERSE_MAP makes it read the matrix as output to source, the
  // direction our rows already have.
  const cv::Mat inverse = (cv::Mat_<double>(2, 3) << m[0], m[1], m[0] * x + m[1] * y + m[2], m[3], m[4],
                           m[3] * x + m[4] * y + m[5]);
  cv::Mat theirs;
  cv::warpAffine(cv::Mat(512, 512, CV_8UC3, smooth.data.data()), theirs, inverse, cv::Size(int(w), int(h)),
                 cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
  int worst = 0;
  std::size_t compared = 0, covered = 0;
  for (uint32_t i = 0; i < h; ++i)
    for (uint32_t j = 0; j < w; ++j) {
      const float u = m[0] * float(x + j) + m[1] * float(y + i) + m[2];
      const float v = m[3] * float(x + j) + m[4] * float(y + i) + m[5];
      // Coverage is compared exactly, so the position is computed in float just as the matrix is
      // applied to canvas pixels, and both ends, 0 and 511, count as inside.
      const bool inside = u >= 0 && v >= 0 && u <= 511 && v <= 511;
      covered += coverage[i * w + j] == 1.0f;
      ASSERT_EQ(coverage[i * w + j], inside ? 1.0f : 0.0f) << j << "," << i;
      // Colours are compared only one source pixel or more inside the face, because near the edge
      // warpAffine can mix in its black border.
      if (!(u >= 1 && v >= 1 && u <= 510 && v <= 510)) continue;
      ++compared;
      for (int k = 0; k < 3; ++k)
        worst = std::max(worst, std::abs(int(ours->data[(std::size_t(i) * w + j) * 3 + k]) -
                                         int(theirs.at<cv::Vec3b>(int(i), int(j))[k])));
    }
  EXPECT_GT(compared, 100000u);
  // The region's top-right corner maps to about v = −24, above the face, so the uncovered case
  // must have occurred.
  EXPECT_LT(covered, std::size_t(w) * h);
  EXPECT_LE(worst, 1);
}

TEST(PasteFaceBack, MaskAndCoverageDecideWhatChanges) {
  const Rgb8Image canvas = solid(40, 30, 50);
  const Rgb8Image face = solid(512, 512, 200);
  // The face covers canvas columns up to 10 (shifted by −490).
  const WarpRows shift = {1, 0, 490, 0, 1, 0};
  // Canvas column x reads face column x + 490: column 21 reads 511, the last one, and column 22
  // reads 512, which does not exist. The mask is 1 throughout, so coverage alone makes the
  // difference.
  auto partial = paste_face_back(face, canvas, shift, uniform_mask(20, 10, 1.0f).view(), 5, 5, 20, 10, 0);
  ASSERT_TRUE(partial.ok()) << partial.message();
  EXPECT_EQ(testing_image::px(*partial, 21, 8)[0], 200);
  EXPECT_EQ(testing_image::px(*partial, 22, 8)[0], 50);  // no source pixel: canvas kept though m = 1
  EXPECT_EQ(testing_image::px(*partial, 4, 8)[0], 50);   // outside the region

  auto none = paste_face_back(face, canvas, kIdentityRows, uniform_mask(20, 10, 0.0f).view(), 5, 5, 20, 10, 0);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->data, canvas.data);
  auto half = paste_face_back(face, canvas, kIdentityRows, uniform_mask(20, 10, 0.5f).view(), 5, 5, 20, 10, 0);
  ASSERT_TRUE(half.ok());
  // 0.5 × 200 + 0.5 × 50 = 125.
  EXPECT_EQ(testing_image::px(*half, 10, 10)[1], 125);

  // A region reaching one pixel past the right or bottom edge changes nothing.
  for (auto [x, y] : {std::pair{21u, 5u}, std::pair{5u, 21u}}) {
    // With x = 21 the region ends at 41 on a canvas 40 wide; with y = 21 it ends at 31 on one 30
    // high. Both still succeed.
    auto past = paste_face_back(face, canvas, kIdentityRows, uniform_mask(20, 10, 1.0f).view(), x, y, 20, 10, 0);
    ASSERT_TRUE(past.ok());
    EXPECT_EQ(past->data, canvas.data);
  }
  EXPECT_FALSE(paste_face_back(face, canvas, kIdentityRows, uniform_mask(19, 10, 1.0f).view(), 5, 5, 20, 10, 0).ok());
}

TEST(PasteFaceBack, SharpenAmountsAreNormalised) {
  const Rgb8Image canvas = solid(32, 32, 0);
  const Rgb8Image face = checker(512, 512);
  const FaceMask ones = uniform_mask(32, 32, 1.0f);
  // Identity rows, a full mask and a region at the origin make the result the face's own top-left
  // corner, so any difference between two calls comes from the amount.
  const auto paste = [&](float amount) {
    return paste_face_back(face, canvas, kIdentityRows, ones.view(), 0, 0, 32, 32, amount).value();
  };
  const Rgb8Image plain = paste(0.0f);
  EXPECT_EQ(plain.data, crop(face, 0, 0, 32, 32).data);
  // Positive infinity counts as not finite and so as 0; clamping it to 1 would sharpen fully.
  for (float a : {-1.0f, NAN, INFINITY, -INFINITY}) EXPECT_EQ(paste(a).data, plain.data) << a;
  EXPECT_NE(paste(0.5f).data, plain.data);
  EXPECT_EQ(paste(3.0f).data, paste(1.0f).data);
}

TEST(SharpenInMask, WeakMaskIsSkippedAndStrongMaskSharpens) {
  struct Case {
    float m;
    bool changes;
  };
  // The threshold is on the squared mask: 0.2² = 0.04 is below 0.06 and skipped, 0.25² = 0.0625 is
  // just above it.
  for (const Case c : {Case{0.2f, false}, Case{0.25f, true}, Case{1.0f, true}, Case{NAN, false}}) {
    SCOPED_TRACE(c.m);
    Rgb8Image img = checker(12, 12);
    const Rgb8Image before = img;
    ASSERT_TRUE(sharpen_in_mask(img, 12, 12, uniform_mask(12, 12, c.m).view(), 1.0f).ok());
    EXPECT_EQ(img.data != before.data, c.changes);
  }
  // m = 1, amount 1: around a 200 pixel the 5 × 5 mean is 13 × 200 / 25,
  // so it rises past 255; around a 0 pixel it is 12 × 200 / 25 and 0 stays.
  Rgb8Image img = checker(12, 12);
  ASSERT_TRUE(sharpen_in_mask(img, 12, 12, uniform_mask(12, 12, 1.0f).view(), 1.0f).ok());
  // 200 + (200 − 104) = 296, which must clamp and not wrap around to 40.
  EXPECT_EQ(testing_image::px(img, 6, 5)[0], 255);
  EXPECT_EQ(testing_image::px(img, 6, 6)[0], 0);
  Rgb8Image short_mask = checker(12, 12);
  EXPECT_FALSE(sharpen_in_mask(short_mask, 12, 12, uniform_mask(12, 11, 1.0f).view(), 1.0f).ok());
}

// The sharpening as one summed-area table over the whole region gives it:
// the banded tables must give every pixel the very same byte.
Rgb8Image sharpened_with_whole_tables(Rgb8Image img, uint32_t w, uint32_t h, const FaceMaskView& mask,
                                      float amount) {
  const Rgb8Image source = img;
  std::array<std::vector<uint8_t>, 3> planes;
  std::array<std::vector<uint32_t>, 3> tables;
  for (int c = 0; c < 3; ++c) {
    planes[c].resize(std::size_t(w) * h);
    // The planes are w wide while the picture may be wider, so i is split into row i / w and
    // column i % w before the picture's own width is applied.
    for (std::size_t i = 0; i < planes[c].size(); ++i)
      planes[c][i] = source.data[((i / w) * source.width + i % w) * 3 + std::size_t(c)];
    tables[c] = integral_image(planes[c], w, h);
  }
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float m = clamp_unit(mask.at(y, x));
      if (m * m < 0.06f) continue;
      for (int c = 0; c < 3; ++c) {
        const float v = planes[c][std::size_t(y) * w + x];
        const float mean = box_mean_5x5(tables[c], w, h, x, y);
        // The difference from the mean is weighted by m² × amount: at m = 0.5 and amount 0.7 by
        // 0.175. The cast drops the fraction, so rounding here would break the byte-for-byte
        // match.
        img.data[(std::size_t(y) * img.width + x) * 3 + std::size_t(c)] =
            uint8_t(std::clamp(v + (v - mean) * m * m * amount, 0.0f, 255.0f));
      }
    }
  return img;
}

TEST(SharpenInMask, BandedTablesMatchWholeTablesOnEveryPixel) {
  // Heights around the band's 32 rows and the window's 2-row reach, on a
  // textured picture under a mask ramp, with the area cut by the picture.
  for (const auto& [w, h, area_w, area_h] : {std::tuple{37u, 31u, 37u, 31u}, {53u, 33u, 53u, 33u},
                                             {41u, 97u, 41u, 97u}, {300u, 211u, 300u, 211u}, {60u, 70u, 80u, 90u}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Rgb8Image img = solid(w, h, 0);
    for (std::size_t i = 0; i < img.data.size(); ++i) img.data[i] = uint8_t((i * 2654435761u) >> 24);
    // In the last case the area, 80 × 90, is larger than the picture, 60 × 70. The mask must cover
    // the area, while only the picture's pixels can be compared.
    const uint32_t mw = std::max(w, area_w), mh = std::max(h, area_h);
    FaceMask mask = uniform_mask(mw, mh, 0.0f);
    // The ramp runs from 0 in the first corner to 1 in the last, so one picture holds skipped,
    // weakly sharpened and fully sharpened pixels.
    for (uint32_t y = 0; y < mh; ++y)
      for (uint32_t x = 0; x < mw; ++x)
        std::fill_n(mask.values.begin() + std::ptrdiff_t((std::size_t(y) * mw + x) * 3), 3,
                    float(x + y) / float(mw + mh - 2));
    const Rgb8Image before = img;
    const Rgb8Image want = sharpened_with_whole_tables(img, w, h, mask.view(), 0.7f);
    ASSERT_TRUE(sharpen_in_mask(img, area_w, area_h, mask.view(), 0.7f).ok());
    EXPECT_EQ(img.data, want.data);
    // Without this, two versions that both did nothing would agree.
    EXPECT_NE(img.data, before.data);
  }
}

TEST(BoxMean, WindowIsCutAtTheBorders) {
  std::vector<uint8_t> v(6 * 4);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i);
  const auto table = integral_image(v, 6, 4);
  // (0, 0): rows 0..2, columns 0..2 → mean of {0,1,2,6,7,8,12,13,14}.
  EXPECT_FLOAT_EQ(box_mean_5x5(table, 6, 4, 0, 0), 7.0f);
  // (3, 2): rows 0..3, columns 1..5 → 6 × 1.5 + 3.
  EXPECT_FLOAT_EQ(box_mean_5x5(table, 6, 4, 3, 2), 12.0f);
  // A position outside the 6 × 4 grid has an empty window and gives 0 instead of dividing by zero.
  EXPECT_EQ(box_mean_5x5(table, 6, 4, 9, 9), 0.0f);
}

}  // namespace
}  // namespace zv::live_portrait
