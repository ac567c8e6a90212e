#include "portrait_retouching/body/neck_length_warp.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "portrait_retouching/face_reshaping/testing/parsing_record.hpp"

namespace zv::neck_length_warp {
namespace {

BodyPose neck_pose(float nose_x, float nose_y, float score = 0.9f) {
  BodyPose p{std::vector<std::pair<float, float>>(17, {0, 0}), std::vector<float>(17, 0.0f)};
  p.points[0] = {nose_x, nose_y}, p.scores[0] = score;
  p.points[5] = {400, 500}, p.scores[5] = 0.9f;
  p.points[6] = {600, 500}, p.scores[6] = 0.9f;
  return p;
}

TEST(NeckLengthPlan, WorkedExample) {
  const auto plan = plan_neck_length(1000, 1200, neck_pose(500, 300), 1.0f, std::nullopt);
  ASSERT_TRUE(plan);
  struct Field {
    const char* name;
    float got, want;
  };
  for (const Field& f : {Field{"neck end", plan->neck_end, 140}, Field{"gain", plan->gain, 1.1f},
                         Field{"inner half-width", plan->inner_half_width, 76}, Field{"falloff", plan->falloff, 44},
                         Field{"fade top", plan->fade_top, 14}, Field{"fade bottom", plan->fade_bottom, 58},
                         Field{"ux", plan->ux, 0}, Field{"uy", plan->uy, -1}, Field{"lateral centre",
                                                                                    plan->lateral_centre, 0}})
    EXPECT_NEAR(f.got, f.want, 1e-4f) << f.name;
  // On the axis at row 200 (a = 300) the source lies 12.73 rows lower: the head moves up.
  const auto [dx, dy] = neck_flow_pixel(*plan, 500, 200);
  EXPECT_NEAR(dx, 0.0f, 1e-5f);
  EXPECT_NEAR(dy, 140.0f * (1.0f - 1.0f / 1.1f), 1e-3f);
  EXPECT_NEAR(dy, 12.73f, 0.01f);
  // Inside the neck the source is a / gain; below the shoulders, far to the
  // side and above the fade nothing moves.
  EXPECT_NEAR(neck_flow_pixel(*plan, 500, 400).second, 100.0f - 100.0f / 1.1f, 1e-3f);
  for (auto [x, y] : {std::pair{500u, 520u}, std::pair{500u, 500u}, std::pair{380u, 300u}, std::pair{640u, 200u},
                      std::pair{500u, 14u}}) {
    const auto [fx, fy] = neck_flow_pixel(*plan, x, y);
    EXPECT_EQ(fx, 0.0f) << x << "," << y;
    EXPECT_EQ(fy, 0.0f) << x << "," << y;
  }
  const auto flow = neck_length_flow(1000, 1200, neck_pose(500, 300), 1.0f, std::nullopt);
  ASSERT_TRUE(flow);
  EXPECT_EQ((*flow)[(200 * 1000 + 500) * 2 + 1], dy);
}

TEST(NeckLengthPlan, InputsThatGiveNoPlan) {
  struct Case {
    const char* what;
    BodyPose pose;
    float value;
    uint32_t h;
  };
  const Case cases[] = {{"a value of 1e-7", neck_pose(500, 300), 1e-7f, 1200},
                        {"nose 12 pixels above the shoulders", neck_pose(500, 488), 1.0f, 1200},
                        {"nose 8 pixels above", neck_pose(500, 492), 1.0f, 1200},
                        {"nose at score 0.3", neck_pose(500, 300, 0.3f), 1.0f, 1200},
                        {"7 rows", neck_pose(500, 300), 1.0f, 7}};
  for (const Case& c : cases) EXPECT_FALSE(plan_neck_length(1000, c.h, c.pose, c.value, std::nullopt)) << c.what;
  // 2 behaves as 1, -2 as -1.
  EXPECT_FLOAT_EQ(plan_neck_length(1000, 1200, neck_pose(500, 300), 2.0f, std::nullopt)->gain, 1.1f);
  EXPECT_FLOAT_EQ(plan_neck_length(1000, 1200, neck_pose(500, 300), -2.0f, std::nullopt)->gain, 0.9f);
}

TEST(NeckLengthPlan, HeadExtentSetsTheBand) {
  const BodyPose pose = neck_pose(500, 300);
  struct Case {
    HeadExtent head;
    float inner, centre;
  };
  // Narrow heads are ignored; wide ones are bounded by 0.58 to max(0.94 W, 2.85 sw) of the shoulders.
  for (const Case& c : {Case{{10, 7}, 76, 7}, Case{{150, -20}, 0.38f * 150, -20}, Case{{90, 5}, 0.38f * 136, 5},
                        Case{{NAN, 5}, 76, 0}}) {
    const auto plan = plan_neck_length(1000, 1200, pose, 1.0f, c.head);
    ASSERT_TRUE(plan);
    EXPECT_NEAR(plan->inner_half_width, c.inner, 1e-3f) << c.head.width;
    EXPECT_FLOAT_EQ(plan->lateral_centre, c.centre) << c.head.width;
  }
  EXPECT_FLOAT_EQ(effective_head_width(20, 5, 100), 20.0f);  // sw raised to 12
  EXPECT_FLOAT_EQ(effective_head_width(5000, 200, 1000), 940.0f);
}

TEST(NeckLengthPlan, NarrowImagesKeepAFalloffOfEightPixels) {
  BodyPose p = neck_pose(20, 10);
  p.points[5] = {10, 60}, p.points[6] = {30, 60};
  const auto plan = plan_neck_length(40, 100, p, 1.0f, std::nullopt);
  ASSERT_TRUE(plan);
  EXPECT_FLOAT_EQ(plan->falloff, 8.0f);
}

TEST(NeckMaskExtent, ColumnAndLateralExtentsAboveThreshold) {
  FloatMask m(20, 30);
  m.at(5, 4) = 0.46f;
  m.at(6, 20) = 1.0f;
  m.at(7, 25) = 0.45f;  // not above the threshold
  const auto cols = mask_column_extent(m, 0, 0, 100, 100);  // limited to the mask
  ASSERT_TRUE(cols);
  EXPECT_EQ(cols->low, 4.0f);
  EXPECT_EQ(cols->high, 20.0f);
  EXPECT_FALSE(mask_column_extent(m, 5, 0, 20, 20));
  const auto lateral = mask_lateral_extent(m, 0, 0, 30, 20, 10, 0, 0, 1);  // normal along +y
  ASSERT_TRUE(lateral);
  EXPECT_EQ(lateral->low, 5.0f);
  EXPECT_EQ(lateral->high, 6.0f);
}

TEST(NeckHeadExtent, LargestFaceMeasuredAcrossItsHeadClasses) {
  bridge::FaceDetection parsed;
  parsed.box = {100, 130, 200, 220};
  parsed.faceParsing = face_slimming::testing::face_parsing_record(true);
  bridge::FaceDetection bare;
  bare.box = {0, 0, 220, 200};  // the same area, no parsing
  BodyPose no_nose = neck_pose(500, 300, 0.1f);
  // Without a neck axis the columns count: the hair cap (x 69 … 331) is the widest class.
  const std::vector<bridge::FaceDetection> later_parsed = {bare, parsed};
  const auto head = measure_head_extent(later_parsed, 400, 400, no_nose);
  ASSERT_TRUE(head);
  EXPECT_NEAR(head->width, 262.0f, 4.0f);
  EXPECT_NEAR(head->centre, 200.0f, 2.0f);
  // Equal areas: the later face is measured, and it has no parsing.
  const std::vector<bridge::FaceDetection> later_bare = {parsed, bare};
  EXPECT_FALSE(measure_head_extent(later_bare, 400, 400, no_nose));
  EXPECT_FALSE(measure_head_extent(later_parsed, 3, 400, no_nose));
  // With a vertical neck axis through x = 500 the lateral coordinate is x − 500.
  BodyPose upright = neck_pose(500, 300);
  const auto lateral = measure_head_extent(later_parsed, 400, 400, upright);
  ASSERT_TRUE(lateral);
  EXPECT_NEAR(lateral->centre, -300.0f, 2.0f);
  EXPECT_NEAR(lateral->width, head->width, 1e-3f);
}

TEST(NeckWarpRows, BilinearOnTheImageValuesWithTheSourceClamped) {
  WorkingRgb img{std::vector<float>(4 * 3 * 3), 4, 3};
  for (std::size_t i = 0; i < 12; ++i)
    for (int c = 0; c < 3; ++c) img.data[i * 3 + c] = float(i) * 10.0f + float(c);
  std::vector<float> flow(4 * 3 * 2, 0.0f);
  flow[0] = 0.5f, flow[1] = 0.5f;                    // (0, 0) reads the middle of pixels 0, 1, 4, 5
  flow[2 * 11] = 9.0f, flow[2 * 11 + 1] = -9.0f;    // (3, 2) clamps to (3, 0)
  flow[2 * 5] = NAN;                                  // NaN reads column 0
  const WorkingRgb out = warp_rows_by_flow(img, flow);
  EXPECT_FLOAT_EQ(out.data[0], 25.0f);
  EXPECT_FLOAT_EQ(out.data[11 * 3 + 1], 31.0f);
  EXPECT_FLOAT_EQ(out.data[5 * 3], 40.0f);
  EXPECT_FLOAT_EQ(out.data[6 * 3 + 2], 62.0f);  // untouched pixel
}

}  // namespace
}  // namespace zv::neck_length_warp
