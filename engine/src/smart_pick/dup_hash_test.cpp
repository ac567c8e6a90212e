/*
 * Checks the transform by its mathematical properties and the hash by how many bits differ between
 * related pictures. Small bit tolerances allow for resizing and rounding.
 */
#include "smart_pick/dup_hash.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "smart_pick/smart_pick_fixtures.hpp"

namespace zv::smart_pick::analysis {
namespace {

TEST(SmartPickDupHash, DctIsOrthonormal) {
  std::array<float, 32> ones{};
  ones.fill(1.0f);
  const auto c = dct32(ones);
  // 32 ones times the factor sqrt(1/32) sum to sqrt(32), about 5.657.
  EXPECT_NEAR(c[0], std::sqrt(32.0f), 1e-4);
  for (size_t k = 1; k < 32; ++k) EXPECT_NEAR(c[k], 0.0f, 1e-4);
  std::array<float, 32> x{};
  double energy = 0, out_energy = 0;
  for (size_t i = 0; i < 32; ++i) {
    x[i] = float((i * 37) % 11) - 5.0f;
    energy += double(x[i]) * x[i];
  }
  // An orthonormal transform keeps the sum of squares, so a wrong scale in any row would show up
  // here.
  for (float v : dct32(x)) out_energy += double(v) * v;
  EXPECT_NEAR(out_energy, energy, 1e-3 * energy);
}

TEST(SmartPickDupHash, BlackIsAllOnesAndAspectIsIgnored) {
  EXPECT_EQ(dup_hash(testing::flat_photo(50, 40, 0)), ~uint64_t{0});
  // Dividing x by 6 stretches the square's pattern sixfold, so both shrink to nearly the same
  // thumbnail.
  const auto wide = testing::grey_photo(6000, 1000, [](uint32_t x, uint32_t y) { return uint8_t((x / 6 + y) % 256); });
  const auto square = testing::grey_photo(1000, 1000, [](uint32_t x, uint32_t y) { return uint8_t((x + y) % 256); });
  EXPECT_LE(std::popcount(dup_hash(wide) ^ dup_hash(square)), 4);
}

TEST(SmartPickDupHash, BrightnessShiftKeepsTheHashAndAnotherPictureChangesIt) {
  const auto texture = [](int shift) {
    return testing::grey_photo(320, 240, [shift](uint32_t x, uint32_t y) {
      // Values lie between 10 and 190, so adding 25 still fits in uint8_t without wrapping.
      const double v = 100 + 40 * std::sin(x * 0.05) + 30 * std::cos(y * 0.07) + 20 * std::sin((x + 2 * y) * 0.03);
      return uint8_t(v + shift);
    });
  };
  const uint64_t base = dup_hash(texture(0));
  EXPECT_LE(std::popcount(base ^ dup_hash(texture(25))), 2);
  const auto other = testing::grey_photo(320, 240, [](uint32_t x, uint32_t y) {
    return uint8_t(120 + 60 * std::cos(x * 0.02 + y * 0.05));
  });
  EXPECT_GE(std::popcount(base ^ dup_hash(other)), 12);
}

}  // namespace
}  // namespace zv::smart_pick::analysis
