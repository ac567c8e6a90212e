#include "optimal_group_photo/layer_mask.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "live_portrait/math/crop_geometry.hpp"
#include "live_portrait/paste/fusion_masks.hpp"
#include "optimal_group_photo/fusion_layers.hpp"

namespace zv::optimal_group_photo {
namespace {

void expect_same_bits(const LayerMask& mask, const std::vector<float>& values) {
  ASSERT_EQ(mask.size(), values.size());
  const std::vector<float> back = mask.values();
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(std::bit_cast<uint32_t>(mask[i]), std::bit_cast<uint32_t>(values[i])) << "at " << i;
    ASSERT_EQ(std::bit_cast<uint32_t>(back[i]), std::bit_cast<uint32_t>(values[i])) << "at " << i;
  }
}

// A turned face's template mask, as the smart replacement pastes with it:
// its ramp reaches every level, and it comes back to the bit.
TEST(LayerMask, ATemplateMaskIsKeptAsLevelsAndReadBackToTheBit) {
  const auto to_crop = live_portrait::crop_matrix(300, 260, 420, 0.4f, 512);
  auto warped = live_portrait::warp_template_mask_to_roi(40, 30, 520, 500, live_portrait::warp_rows(to_crop));
  ASSERT_TRUE(warped.ok()) << warped.message();
  const std::vector<float> values = first_mask_channel(std::move(warped->values));
  const LayerMask mask(520, 500, values);
  EXPECT_TRUE(mask.as_levels());
  expect_same_bits(mask, values);
  EXPECT_EQ(mask.at(230, 260), 1.0f);
  EXPECT_EQ(mask.at(0, 0), 0.0f);
  EXPECT_TRUE(mask.covers(520, 500));
  EXPECT_FALSE(mask.covers(521, 500));
}

// One value off the template's levels keeps the whole mask as floats, the
// very ones it was given.
TEST(LayerMask, AnyOtherValueKeepsTheFloats) {
  const float level = kTemplateLevelValues[200];
  const struct {
    const char* name;
    float odd;
  } cases[] = {{"a blend weight", 0.3f}, {"a half", 0.5f},   {"NaN", NAN},          {"minus zero", -0.0f},
               {"above one", 1.5f},      {"below zero", -0.2f}, {"a level's neighbour", std::nextafter(level, 1.0f)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> values = {0.0f, level, 1.0f, c.odd, kTemplateLevelValues[7], 0.0f};
    const LayerMask mask(3, 2, values);
    EXPECT_FALSE(mask.as_levels());
    expect_same_bits(mask, values);
    EXPECT_EQ(mask.at(1, 1), kTemplateLevelValues[7]);
  }
  // A mask shorter than its rectangle covers it not.
  EXPECT_FALSE(LayerMask(3, 2, {0.0f, 1.0f}).covers(3, 2));
}

}  // namespace
}  // namespace zv::optimal_group_photo
