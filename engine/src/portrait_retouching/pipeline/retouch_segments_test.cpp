/*
 * Checks the layout of the parameter block, the segment lookup built on it, and the sanitizer that
 * brings values into range. The layout tests walk a record's wire fields to get their types and
 * positions, then feed those positions to the segment lookup. The sanitizer tests set out-of-range
 * values and compare the result with exact expected numbers.
 */
#include "portrait_retouching/pipeline/retouch_segments.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "portrait_retouching/params/retouch_params_sanitize.hpp"

namespace zv::pipeline {
namespace {

using Params = bridge::PortraitRetouchParams;

// Applies fn(index, field) to every wire field of the record in order.
template <typename Fn>
void for_each_value(Params& p, Fn&& fn) {
  wire::for_each_wire_field(p, fn);
}

template <typename T>
char type_code() {
  if constexpr (std::is_same_v<T, float>) return 'f';
  if constexpr (std::is_same_v<T, std::int32_t>) return 'i';
  if constexpr (std::is_same_v<T, bool>) return 'b';
  if constexpr (std::is_same_v<T, std::vector<float>>) return 'L';
  return '?';
}

TEST(RetouchBlock, WireShapeIsTheOneBothSidesRead) {
  Params p;
  std::string shape;
  for_each_value(p, [&](std::size_t, auto& v) { shape += type_code<std::decay_t<decltype(v)>>(); });
  // The runs add up to 11 + 1 + 82 + 5 + 55 + 1 + 11 = 166. They put the integer at position 11,
  // the five lists at 94 to 98 and the bool at 154, so a field that moves across a type boundary
  // changes the string.
  const std::string expected =
      std::string(11, 'f') + "i" + std::string(82, 'f') + "LLLLL" + std::string(55, 'f') + "b" + std::string(11, 'f');
  EXPECT_EQ(shape, expected);
  EXPECT_EQ(shape.size(), kRetouchValueCount);
}

// The wire position of a member, found by address.
template <typename T>
std::size_t position_of(T Params::*member) {
  Params p;
  // The field count is one past the last position, so it stands for "not found"; the ASSERT_LT in
  // the segment test catches it.
  std::size_t found = kRetouchValueCount;
  for_each_value(p, [&](std::size_t i, auto& v) {
    // Addresses are compared just for fields of the member's own type, since pointers to unrelated
    // types would not compile in the comparison.
    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, T>)
      if (&v == &(p.*member)) found = i;
  });
  return found;
}

TEST(RetouchBlock, EveryValueBelongsToItsSegment) {
  struct Case {
    std::size_t position;
    DirtySegment segment;
    const char* name;
  } cases[] = {
      {position_of(&Params::flawRemovalDegree), DirtySegment::A, "flawRemovalDegree"},
      {position_of(&Params::neutralGraySkinDegree), DirtySegment::A, "neutralGraySkinDegree"},
      {position_of(&Params::skinBrightnessDegree), DirtySegment::Skin, "skinBrightnessDegree"},
      {position_of(&Params::skinPresetIndex), DirtySegment::Skin, "skinPresetIndex"},
      {position_of(&Params::eyeBrighteningDegree), DirtySegment::Skin, "eyeBrighteningDegree"},
      {position_of(&Params::faceSlimmingDegree), DirtySegment::Warp, "faceSlimmingDegree"},
      {position_of(&Params::headShrinkAdjust), DirtySegment::Warp, "headShrinkAdjust"},
      {position_of(&Params::aiBodyReshaping), DirtySegment::Warp, "aiBodyReshaping"},
      {position_of(&Params::hairlineAdjust), DirtySegment::Warp, "hairlineAdjust"},
      {position_of(&Params::globalTemperature), DirtySegment::Color, "globalTemperature"},
      {position_of(&Params::curveBluePoints), DirtySegment::Color, "curveBluePoints"},
      {position_of(&Params::lensConstrainCrop), DirtySegment::Color, "lensConstrainCrop"},
      {position_of(&Params::calibBlueSat), DirtySegment::Color, "calibBlueSat"},
  };
  for (const Case& c : cases) {
    ASSERT_LT(c.position, kRetouchValueCount) << c.name;
    EXPECT_EQ(segment_of_value(c.position), c.segment) << c.name;
  }
  int counts[4] = {};
  // Counting over the whole block pins the boundaries that the named samples leave open: 5 + 59 +
  // 10 + 92 = 166.
  for (std::size_t i = 0; i < kRetouchValueCount; ++i) ++counts[int(segment_of_value(i))];
  EXPECT_EQ(counts[int(DirtySegment::A)], 5);
  EXPECT_EQ(counts[int(DirtySegment::Warp)], 59);
  EXPECT_EQ(counts[int(DirtySegment::Skin)], 10);
  EXPECT_EQ(counts[int(DirtySegment::Color)], 92);
}

TEST(RetouchBlock, FirstDirtySegmentFollowsPipelineOrder) {
  Params a, b;
  EXPECT_FALSE(first_dirty_segment(a, b).has_value());
  b.exposure = std::nanf("");
  a.exposure = std::nanf("");
  EXPECT_EQ(first_dirty_segment(a, b), DirtySegment::Color);  // NaN never equals
  // Both sets go back to defaults, so the NaN difference in exposure does not carry into the next
  // checks.
  b = a = Params{};
  b.skinTint = 0.1f;  // Skin, before Warp on the wire, after it in the pipeline
  b.eyeSizeLeft = 0.1f;
  EXPECT_EQ(first_dirty_segment(a, b), DirtySegment::Warp);
  b.curveLumaPoints.push_back(0.5f);
  b.curveLumaPoints.push_back(0.5f);
  // The skin, warp and colour differences from above are still in place; a stage-A value must win
  // over them.
  b.flawRemovalBodyDegree = 0.2f;
  EXPECT_EQ(first_dirty_segment(a, b), DirtySegment::A);
}

TEST(RetouchSanitize, EveryValueIsBroughtIntoItsRange) {
  for (float extreme : {1e9f, -1e9f}) {
    Params p;
    // Integers, lists and the bool keep their defaults here; the next test covers the preset index
    // and a curve list.
    for_each_value(p, [&](std::size_t, auto& v) {
      if constexpr (std::is_same_v<std::decay_t<decltype(v)>, float>) v = extreme;
    });
    params::sanitize_retouch_params(p);
    for_each_value(p, [&](std::size_t i, auto& v) {
      if constexpr (std::is_same_v<std::decay_t<decltype(v)>, float>) {
        // -5 and 360 are the outer limits across the float fields. The exact checks after the loop
        // pin narrower ranges for four of them.
        EXPECT_GE(v, -5.0f) << "value " << i;
        EXPECT_LE(v, 360.0f) << "value " << i;
      }
    });
    EXPECT_EQ(p.exposure, extreme > 0 ? 5.0f : -5.0f);
    EXPECT_EQ(p.sharpenRadius, extreme > 0 ? 3.0f : 0.5f);
    EXPECT_EQ(p.ceHueRange, extreme > 0 ? 180.0f : 0.0f);
    EXPECT_EQ(p.lensVignetteMidpoint, extreme > 0 ? 1.0f : 0.01f);
  }
}

TEST(RetouchSanitize, SplitsHuesPresetAndCurves) {
  struct Splits {
    float in[3];
    // The first row shows a minimum gap of 0.05: 0.2 is lifted to 0.4 + 0.05 and 0.3 to 0.45 +
    // 0.05. The second shows upper limits of 0.45, 0.7 and 0.95. The third spreads three equal
    // splits upward from the lowest.
    float out[3];
  } splits[] = {{{0.4f, 0.2f, 0.3f}, {0.4f, 0.45f, 0.5f}},
                {{0.5f, 0.72f, 0.96f}, {0.45f, 0.7f, 0.95f}},
                {{0.3f, 0.3f, 0.3f}, {0.3f, 0.35f, 0.4f}}};
  for (const Splits& s : splits) {
    Params p;
    p.curveShadowSplit = s.in[0];
    p.curveMidtoneSplit = s.in[1];
    p.curveHighlightSplit = s.in[2];
    params::sanitize_retouch_params(p);
    EXPECT_FLOAT_EQ(p.curveShadowSplit, s.out[0]);
    EXPECT_FLOAT_EQ(p.curveMidtoneSplit, s.out[1]);
    EXPECT_FLOAT_EQ(p.curveHighlightSplit, s.out[2]);
  }
  // Hues wrap around the circle instead of being clamped: -30 + 360 = 330, 400 - 360 = 40, and 360
  // itself becomes 0.
  const std::pair<float, float> hues[] = {{-30, 330}, {400, 40}, {720.5f, 0.5f}, {360, 0}, {359.5f, 359.5f}};
  for (const auto& [in, out] : hues) {
    Params p;
    p.cgShadowHue = in;
    p.ceHueCenter = in;
    params::sanitize_retouch_params(p);
    EXPECT_FLOAT_EQ(p.cgShadowHue, out) << in;
    EXPECT_FLOAT_EQ(p.ceHueCenter, out) << in;
  }
  Params p;
  p.skinPresetIndex = 9;
  // Curve values are held to 0..1, so -0.5 becomes 0 and 1.5 becomes 1. With five values the last
  // has no partner, and 0.7 is dropped.
  p.curveRedPoints = {-0.5f, 0.2f, 1.5f, 1.0f, 0.7f};
  params::sanitize_retouch_params(p);
  EXPECT_EQ(p.skinPresetIndex, 8);
  EXPECT_EQ(p.curveRedPoints, (std::vector<float>{0.0f, 0.2f, 1.0f, 1.0f}));
  p.skinPresetIndex = -1;
  params::sanitize_retouch_params(p);
  EXPECT_EQ(p.skinPresetIndex, 0);
}

}  // namespace
}  // namespace zv::pipeline
