/*
 * Checks the slimming flow stage by stage with numbers small enough to work out by hand: which
 * pushes a pose yields and where they sit, then the gather, mask and smoothing kernels alone, and
 * last the whole path. Most poses start from one upright figure whose body midline is x = 500, so
 * expected positions are offsets from that line. The kernel tests bypass the pose and feed
 * hand-made rows.
 */
#include "portrait_retouching/body/extra_flow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zv::fbbr {
namespace {

// Every score is 0, so no keypoint counts as valid until a test sets it.
BodyPose empty_pose() { return {std::vector<std::pair<float, float>>(17, {0, 0}), std::vector<float>(17, 0.0f)}; }

void set(BodyPose& p, int k, float x, float y) { p.points[k] = {x, y}, p.scores[k] = 0.9f; }

// Upright person: nose, shoulders 200 apart, elbows, wrists, hips, knees, ankles.
BodyPose standing() {
  BodyPose p = empty_pose();
  set(p, 0, 500, 200), set(p, 5, 600, 400), set(p, 6, 400, 400), set(p, 7, 640, 550), set(p, 8, 360, 550);
  set(p, 9, 660, 700), set(p, 10, 340, 700), set(p, 11, 560, 800), set(p, 12, 440, 800), set(p, 13, 560, 1000);
  set(p, 14, 440, 1000), set(p, 15, 560, 1200), set(p, 16, 440, 1200);
  return p;
}

// Counts reveal which parts were built: 16 for the neck, 12 for each limb, 10 for the waist.
TEST(ExtraFlowCenters, FamilyCountsFollowStrengthsAndKeypoints) {
  struct Case {
    const char* name;
    BodyPose pose;
    SlimmingStrengths strengths;
    std::size_t count;
  };
  BodyPose short_neck = standing();
  set(short_neck, 0, 500, 391);  // 9 pixels above the shoulder midpoint
  BodyPose no_hip = standing();
  // A score of 0.3 makes the keypoint invalid while its position stays. The waist then vanishes,
  // but the legs lose only the limb from 12 to 14: 48 − 12 = 36.
  no_hip.scores[12] = 0.3f;
  for (const Case& c : {Case{"all zero", standing(), {0, 0, 0, 0}, 0},
                        Case{"no valid keypoints", empty_pose(), {1, 1, 1, 1}, 0},
                        Case{"neck", standing(), {1, 0, 0, 0}, 16},
                        Case{"neck too short", short_neck, {1, 0, 0, 0}, 0},
                        Case{"arms", standing(), {0, 1, 0, 0}, 48},
                        Case{"waist", standing(), {0, 0, 1, 0}, 10},
                        Case{"waist without a hip", no_hip, {0, 0, 1, 0}, 0},
                        Case{"legs without a hip", no_hip, {0, 0, 0, 1}, 36},
                        Case{"everything", standing(), {1, 1, 1, 1}, kMaxCenters},
                        Case{"negative strengths", standing(), {-1, -1, -1, -1}, 0}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build_extra_flow_centers(c.pose, c.strengths).size(), c.count);
  }
}

// With shoulders 200 apart, sigma is 0.8 × 0.18 × 200 = 28.8, the offset 0.4 × 28.8 = 11.52 and
// the displacement 0.18 × 200 × 0.05 = 1.8.
TEST(ExtraFlowCenters, NeckWorkedExample) {
  const auto list = build_extra_flow_centers(standing(), {1, 0, 0, 0});
  ASSERT_EQ(list.size(), 16u);
  // The first pair sits 25 % of the way from (500, 400) to the nose (500, 200).
  EXPECT_FLOAT_EQ(list[0].cy, 350.0f);
  EXPECT_NEAR(list[0].cx, 500.0f - 11.52f, 1e-4);
  EXPECT_NEAR(list[1].cx, 500.0f + 11.52f, 1e-4);
  EXPECT_EQ(list[0].dir_x, -1.0f);
  EXPECT_EQ(list[1].dir_x, 1.0f);
  EXPECT_NEAR(list[0].sigma, 28.8f, 1e-4);
  EXPECT_NEAR(list[0].max_disp, 1.8f, 1e-5);
  EXPECT_NEAR(list[14].cy, 400.0f - 0.6f * 200.0f, 1e-3);  // the last pair at 60 %
}

TEST(ExtraFlowCenters, WaistPairsRunFromHalfToFourFifthsOfTheTorso) {
  const auto list = build_extra_flow_centers(standing(), {0, 0, 0.5f, 0});
  ASSERT_EQ(list.size(), 10u);
  // D = (120 + 200) / 2 = 160: sigma 40, max_disp 0.5 × 160 × 0.024, offset 32.
  EXPECT_FLOAT_EQ(list[0].sigma, 40.0f);
  EXPECT_NEAR(list[0].max_disp, 1.92f, 1e-5);
  // The midline is at x 500 and the offset 0.8 × 40 = 32, which puts the left push at 468. Halfway
  // between shoulders (y 400) and hips (y 800) is y 600.
  EXPECT_FLOAT_EQ(list[0].cx, 468.0f);
  EXPECT_FLOAT_EQ(list[0].cy, 600.0f);
  EXPECT_NEAR(list[8].cy, 400.0f + 0.9f * 400.0f, 1e-3);
}

// Pins the limit as inclusive: exactly 10 pixels still counts as a limb.
TEST(ExtraFlowCenters, LimbOfTenPixelsGetsItsPushesAndShorterNone) {
  struct Case {
    float length;
    std::size_t count;
  };
  for (const Case& c : {Case{10.0f, 12}, Case{9.9f, 0}}) {
    BodyPose p = empty_pose();
    set(p, 5, 100, 100), set(p, 7, 100, 100 + c.length);
    std::vector<Center> list;
    push_limb_centers(list, p, 5, 7, 1.0f, 0.5f);
    ASSERT_EQ(list.size(), c.count) << c.length;
    if (c.count == 0) continue;
    // Downward limb: the normal is (−1, 0); l = 5, offset 2.25, sigma 2.5, max_disp 0.15.
    EXPECT_FLOAT_EQ(list[0].cx, 97.75f);
    // The first pair sits 0.15 of the way down the limb, 1.5 pixels below its start.
    EXPECT_FLOAT_EQ(list[0].cy, 101.5f);
    EXPECT_EQ(list[0].dir_x, -1.0f);
    EXPECT_EQ(list[1].dir_x, 1.0f);
    EXPECT_FLOAT_EQ(list[0].sigma, 2.5f);
    EXPECT_NEAR(list[0].max_disp, 0.15f, 1e-6);
  }
}

// One push at column 10 with sigma 2 and displacement 3, pointing right.
TEST(ExtraFlowGather, GaussianWithinTwoAndAHalfSigma) {
  const std::vector<Center> one{{10, 0, 1, 0, 2, 3}};
  // Filled with −1 so that a column the gather failed to write would show up.
  std::vector<float> row(2 * 20, -1.0f);
  gather_extra_flow_rows(row.data(), 0, 20, one);
  EXPECT_FLOAT_EQ(row[2 * 10], 3.0f);
  EXPECT_FLOAT_EQ(row[2 * 10 + 1], 0.0f);
  EXPECT_FLOAT_EQ(row[2 * 12], 3.0f * std::exp(-4.0f / 8.0f));
  EXPECT_FLOAT_EQ(row[2 * 15], 0.0f);  // exactly 2.5 sigma away
  // Four columns away d² is 16, still under the squared reach of 25, so the weight is exp(−16 /
  // 8).
  EXPECT_FLOAT_EQ(row[2 * 6], 3.0f * std::exp(-16.0f / 8.0f));
}

TEST(ExtraFlowMask, ProtectedPixelsAreWeakened) {
  FloatMask mask(1, 4);
  mask.values = {1.0f, 0.25f, 0.0f, 1.5f};
  std::vector<float> row{2, 4, 2, 4, 2, 4, 2, 4, 2, 4};  // one pixel more than the mask
  apply_protect_mask_rows(row.data(), 0, 5, mask);
  // The value 0.25 turns (2, 4) into (1.5, 3), 1.5 acts like 1, and the fifth pixel, beyond the
  // mask's four columns, is untouched.
  EXPECT_EQ(row, (std::vector<float>{0, 0, 1.5f, 3, 2, 4, 0, 0, 2, 4}));
  std::vector<float> below{2, 4};
  apply_protect_mask_rows(below.data(), 1, 1, mask);
  EXPECT_EQ(below, (std::vector<float>{2, 4}));
}

// Images of side 1 and 2 have no interior pixel, so nothing may change. In the 5 × 5 case an
// impulse of 16 makes the kernel's weights readable directly as 4, 2 and 1.
TEST(ExtraFlowSmooth, TinyImagesStayAndInteriorGetsTheKernel) {
  for (uint32_t side : {1u, 2u}) {
    std::vector<float> flow(std::size_t(side) * side * 2);
    for (std::size_t i = 0; i < flow.size(); ++i) flow[i] = float(i);
    const auto before = flow;
    smooth_flow_cpu(flow, side, side);
    EXPECT_EQ(flow, before) << side;
  }
  std::vector<float> flow(5 * 5 * 2, 0.0f);
  flow[(2 * 5 + 2) * 2] = 16.0f;  // impulse in dx at the centre
  smooth_flow_cpu(flow, 5, 5);
  EXPECT_FLOAT_EQ(flow[(2 * 5 + 2) * 2], 4.0f);
  EXPECT_FLOAT_EQ(flow[(1 * 5 + 2) * 2], 2.0f);
  EXPECT_FLOAT_EQ(flow[(1 * 5 + 1) * 2], 1.0f);
  // Still zero, so the smoothing does not mix dx into dy.
  EXPECT_FLOAT_EQ(flow[(2 * 5 + 2) * 2 + 1], 0.0f);
}

TEST(ExtraBodyFlow, NothingToPushGivesAZeroFlowOfTheImageSize) {
  const auto flow = gather_extra_body_flow(standing(), 30, 20, {0, 0, 0, 0}, nullptr);
  EXPECT_EQ(flow, std::vector<float>(30 * 20 * 2, 0.0f));
}

TEST(ExtraBodyFlow, ArmsArePushedOutwardAndAFullMaskStopsEverything) {
  const uint32_t w = 800, h = 1300;
  const auto flow = gather_extra_body_flow(standing(), w, h, {0, 1, 0, 0}, nullptr);
  ASSERT_EQ(flow.size(), std::size_t(w) * h * 2);
  // Outside the left forearm (x > 650 near y 625) the push points away from
  // the arm: the backward flow reads from farther out.
  const float outer = flow[(std::size_t(625) * w + 662) * 2];
  // The forearm's axis crosses this row at x 650, with its pushes about 27 pixels to either side.
  // Both sides reach x 662, but the right-hand ones are nearer and outweigh the others.
  EXPECT_GT(outer, 0.05f);
  EXPECT_EQ(flow[(std::size_t(100) * w + 100) * 2], 0.0f);
  FloatMask full(h, w, 1.0f);
  const auto masked = gather_extra_body_flow(standing(), w, h, {0, 1, 0, 0}, &full);
  // A mask of 1 zeroes the flow before the smoothing, and a blur of zeros stays zero.
  EXPECT_EQ(masked, std::vector<float>(flow.size(), 0.0f));
  // A mask that does not fill its rows counts as absent.
  FloatMask broken(h, w, 1.0f);
  // Rows and columns still claim the full image, so only the size check keeps the kernel from
  // reading past these ten values.
  broken.values.resize(10);
  EXPECT_EQ(gather_extra_body_flow(standing(), w, h, {0, 1, 0, 0}, &broken), flow);
}

}  // namespace
}  // namespace zv::fbbr
