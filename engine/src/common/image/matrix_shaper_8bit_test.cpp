// The table-and-matrix transform against Little CMS off the grid it is
// checked on when built: every third code of each channel, for a wide
// gamut with sRGB's curve and for a plain gamma curve; what is not RGB
// matrix-and-curves gets no such transform.
#include "common/image/matrix_shaper_8bit.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <vector>

#include "common/image/icc_test_profiles.hpp"

namespace zv::icc_color {
namespace {

struct OpenedProfile {
  explicit OpenedProfile(const std::vector<uint8_t>& icc)
      : handle(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()))) {}
  ~OpenedProfile() { cmsCloseProfile(handle); }
  cmsHPROFILE handle;
};

TEST(MatrixShaper8, WithinOneStepOfLittleCmsAcrossTheCube) {
  std::vector<uint8_t> cube;
  for (int r = 1; r <= 255; r += 3)
    for (int g = 2; g <= 255; g += 3)
      for (int b = 0; b <= 255; b += 3) cube.insert(cube.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
  for (const auto& [name, icc] : {std::pair{"Display P3", testing_icc::display_p3()},
                                  std::pair{"Adobe RGB-like", testing_icc::adobe_like()}}) {
    SCOPED_TRACE(name);
    const OpenedProfile profile(icc);
    const auto fast = MatrixShaper8::build(profile.handle);
    ASSERT_TRUE(fast.has_value());
    std::vector<uint8_t> ours = cube;
    fast->apply(ours.data(), uint32_t(ours.size() / 3), 3);
    const std::vector<uint8_t> expected = testing_icc::reference_to_srgb(icc, cube);
    int worst = 0;
    size_t differing = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      const int d = std::abs(int(ours[i]) - int(expected[i]));
      worst = std::max(worst, d);
      differing += d != 0;
    }
    EXPECT_LE(worst, 1);
    // Off by one only where rounding falls the other way, not as a bias.
    EXPECT_LT(differing, ours.size() / 20);
    EXPECT_NE(ours, cube);
  }
}

TEST(MatrixShaper8, FourthByteIsKept) {
  const OpenedProfile profile(testing_icc::display_p3());
  const auto fast = MatrixShaper8::build(profile.handle);
  ASSERT_TRUE(fast.has_value());
  std::vector<uint8_t> rgba = {200, 30, 90, 7, 0, 0, 0, 255, 255, 255, 255, 128};
  std::vector<uint8_t> rgb = {200, 30, 90, 0, 0, 0, 255, 255, 255};
  fast->apply(rgba.data(), 3, 4);
  fast->apply(rgb.data(), 3, 3);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::vector<uint8_t>(&rgba[i * 4], &rgba[i * 4] + 3), std::vector<uint8_t>(&rgb[i * 3], &rgb[i * 3] + 3));
  }
  EXPECT_EQ(rgba[3], 7);
  EXPECT_EQ(rgba[7], 255);
  EXPECT_EQ(rgba[11], 128);
}

TEST(MatrixShaper8, NoneForAGreyProfile) {
  const OpenedProfile grey(testing_icc::grey_gamma22());
  EXPECT_FALSE(MatrixShaper8::build(grey.handle).has_value());
}

}  // namespace
}  // namespace zv::icc_color
