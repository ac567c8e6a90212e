/*
 * Exercises the exposure measures from the bottom up: region size, luma plane, local deviation and
 * region share on small hand-made planes, then the final flags on synthetic photos and on float
 * RGB buffers. The expected numbers follow from the limits table, so changing a limit can change
 * the results here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "smart_pick/exposure_common.hpp"
#include "smart_pick/photo_exposure.hpp"
#include "smart_pick/raw_exposure.hpp"
#include "smart_pick/smart_pick_fixtures.hpp"

namespace zv::smart_pick {
namespace {

using analysis::ExposureRequest;

TEST(SmartPickExposure, MinimumRegionSize) {
  EXPECT_EQ(exposure_common::min_region_size(512 * 384, 0.00044f), 180u);  // 87 raised to 180
  EXPECT_EQ(exposure_common::min_region_size(100, 0.00044f), 99u);         // 10 × 10: N − 1
  EXPECT_EQ(exposure_common::min_region_size(1, 0.00044f), 1u);
  EXPECT_EQ(exposure_common::min_region_size(1'000'000, 0.00055f), 550u);
}

// The scale is 512 / 4000 = 0.128, which takes 3000 to 384; for the 300 × 20 photo it is held at
// 1.
TEST(SmartPickExposure, LumaPlaneFitsWithin512AndNeverEnlarges) {
  const auto big = analysis::exposure_luma(testing::flat_photo(4000, 3000, 9));
  EXPECT_EQ(big.width, 512u);
  EXPECT_EQ(big.height, 384u);
  const auto small = analysis::exposure_luma(testing::flat_photo(300, 20, 9));
  EXPECT_EQ(small.width, 300u);
  EXPECT_EQ(small.height, 20u);
}

TEST(SmartPickExposure, LocalStdRepeatsEdges) {
  // A single bright column at x = 0: its 5 × 5 window holds it three times
  // (clamped columns -2, -1, 0) against two dark columns.
  std::vector<float> v(8 * 6, 0.0f);
  // Each row has the same bright pixel, so repeating rows at the top edge changes nothing and only
  // the column clamping is tested.
  for (uint32_t y = 0; y < 6; ++y) v[y * 8] = 10.0f;
  const auto s = exposure_common::local_std_5x5(v, 8, 6);
  EXPECT_NEAR(s[0], std::sqrt(60.0 - 36.0), 1e-4);  // mean 6, mean of squares 60
  EXPECT_NEAR(s[3], 0.0, 1e-6);                     // columns 1..5: no bright one
}

TEST(SmartPickExposure, RegionsAreEightConnectedAndCountOnlyWhenLargeEnough) {
  // A diagonal line of 5 pixels is one region; a separate single pixel is not.
  std::vector<uint8_t> mask(10 * 10, 0);
  // These pixels touch only at their corners; with 4-connected regions they would be five regions
  // of one pixel.
  for (int i = 0; i < 5; ++i) mask[i * 10 + i] = 1;
  mask[9 * 10 + 0] = 1;
  // The three minimum sizes keep the diagonal alone (5 of 100), neither region, and both regions
  // (6 of 100).
  EXPECT_FLOAT_EQ(exposure_common::large_region_fraction(mask, 10, 10, 5), 0.05f);
  EXPECT_FLOAT_EQ(exposure_common::large_region_fraction(mask, 10, 10, 6), 0.0f);
  EXPECT_FLOAT_EQ(exposure_common::large_region_fraction(mask, 10, 10, 1), 0.06f);
}

struct PhotoCase {
  const char* name;
  DecodedImage photo;
  // Indexed by sensitivity, 0 to 2.
  bool over[3];
};

// A white patch of `patch` side in a mid-grey textured photo.
DecodedImage photo_with(uint32_t w, uint32_t h, const std::function<bool(uint32_t, uint32_t)>& white, bool grain) {
  return testing::grey_photo(w, h, [&](uint32_t x, uint32_t y) -> uint8_t {
    // For a fixed y, five neighbouring x values give five different remainders, so each full
    // window inside the patch holds exactly five pixels of 245 among twenty of 255. Its deviation
    // is 10 × sqrt(0.2 × 0.8) = 4, above even the strong limit of 1.65.
    if (white(x, y)) return grain ? uint8_t(((x * 7 + y * 13) % 5 == 0) ? 245 : 255) : uint8_t(255);
    // Values run from 60 to 149, away from the dark and the bright clip levels.
    return uint8_t(60 + (x * 31 + y * 17) % 90);  // textured, never flat
  });
}

TEST(SmartPickExposure, WhitePatchesSplitPatchesAndGrain) {
  // 400 × 300: a 150 × 100 patch is 12.5 % of the picture.
  const auto patch = [](uint32_t x, uint32_t y) { return x >= 50 && x < 200 && y >= 50 && y < 150; };
  // The same area in 10 × 10 squares (100 pixels each, under 180) separated by texture.
  const auto split = [](uint32_t x, uint32_t y) { return (x % 12) < 10 && (y % 12) < 10 && y < 144 && x < 300; };
  // The flat patch loses a two-pixel border to the texture and keeps 146 × 96 = 14016 of 120000
  // pixels, a share of 0.117 that passes even the weak threshold of 0.088. Each split square keeps
  // 36 pixels, too few for a region.
  PhotoCase cases[] = {
      {"flat patch", photo_with(400, 300, patch, false), {true, true, true}},
      {"split patches", photo_with(400, 300, split, false), {false, false, false}},
      {"grain", photo_with(400, 300, patch, true), {false, false, false}},
  };
  for (auto& c : cases)
    for (int32_t sens = 0; sens <= 2; ++sens) {
      const auto flags = analysis::photo_exposure_flags(c.photo, "x.jpg", ExposureRequest{true, sens, true, sens});
      EXPECT_EQ(flags.over, c.over[sens]) << c.name << " sens " << sens;
      EXPECT_FALSE(flags.under) << c.name;
    }
}

TEST(SmartPickExposure, ClipLevelIsInclusive) {
  // The plane is one region of 400 pixels, above the minimum of 180, so the share is either 1 or 0
  // and depends on the clip level alone.
  std::vector<float> luma(20 * 20, 253.0f), std(20 * 20, 0.0f);
  EXPECT_FLOAT_EQ(exposure_common::overexposed_fraction(luma, std, 20, 20, 0), 1.0f);
  std::fill(luma.begin(), luma.end(), 252.9f);
  EXPECT_FLOAT_EQ(exposure_common::overexposed_fraction(luma, std, 20, 20, 0), 0.0f);
  // The same 252.9 that fails the weak level of 253 passes the standard level of 252.
  EXPECT_FLOAT_EQ(exposure_common::overexposed_fraction(luma, std, 20, 20, 1), 1.0f);
  std::fill(luma.begin(), luma.end(), 4.0f);
  EXPECT_FLOAT_EQ(exposure_common::underexposed_fraction(luma, std, 20, 20, 0), 1.0f);
  std.pop_back();  // sizes disagree
  EXPECT_FLOAT_EQ(exposure_common::underexposed_fraction(luma, std, 20, 20, 0), 0.0f);
}

TEST(SmartPickExposure, DarkPhotoAndDisabledTests) {
  const DecodedImage black = testing::flat_photo(64, 64, 0);
  const auto both = analysis::photo_exposure_flags(black, "b.png", ExposureRequest{true, 1, true, 1});
  EXPECT_FALSE(both.over);
  EXPECT_TRUE(both.under);
  // With both tests off nothing is measured, and the flags keep their default of false.
  const auto none = analysis::photo_exposure_flags(black, "b.png", ExposureRequest{false, 1, false, 1});
  EXPECT_FALSE(none.under);
}

TEST(SmartPickExposure, RawClipsOnTheSmallestOrLargestChannel) {
  const uint32_t w = 40, h = 40;
  std::vector<float> red_only(w * h * 3), white(w * h * 3, 0.99f), black(w * h * 3, 0.0005f);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    red_only[3 * i] = 1.0f;
    red_only[3 * i + 1] = 0.4f;
    red_only[3 * i + 2] = 0.3f;
  }
  const ExposureRequest all{true, 1, true, 1};
  // Red is at 1.0 but the smallest channel is 0.3, below the standard level of 0.975, so a single
  // saturated channel does not count as overexposed.
  EXPECT_FALSE(raw_exposure::raw_exposure_flags(red_only, w, h, all).over);
  const auto blown = raw_exposure::raw_exposure_flags(white, w, h, all);
  EXPECT_TRUE(blown.over);
  EXPECT_FALSE(blown.under);
  // 0.99 is below the strong level 0.992.
  EXPECT_FALSE(raw_exposure::raw_exposure_flags(white, w, h, ExposureRequest{true, 2, false, 0}).over);
  EXPECT_TRUE(raw_exposure::raw_exposure_flags(black, w, h, all).under);
  // A short buffer yields nothing.
  black.resize(10);
  EXPECT_FALSE(raw_exposure::raw_exposure_flags(black, w, h, all).under);
  // The negative blue value goes into the sum as it is; only a negative total is raised to 0, and
  // this total stays positive at about 0.287.
  const auto y = raw_exposure::prophoto_luminance({1.0f, 0.0f, -10.0f}, 1);
  EXPECT_EQ(y[0], 0.2880402f + 0.0000857f * -10.0f);
}

}  // namespace
}  // namespace zv::smart_pick
