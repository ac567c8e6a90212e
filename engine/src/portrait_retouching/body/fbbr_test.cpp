/*
 * Checks the inputs of the body-flow model stage by stage, from person crop through limb brush,
 * drawn limbs, skeleton map and image planes, and then the whole model run. The geometry tests
 * compare against hand-computed numbers and need no model; box_pose spreads keypoints over a known
 * box for them, and crop_of builds a padded crop without a pose. The model tests go through a
 * fixture that empties the model registry around each test.
 */
#include "portrait_retouching/body/fbbr.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/testing/inference_fixtures.hpp"

namespace zv::fbbr {
namespace {

// A pose whose first `valid` keypoints are confident, spread over the box
// (x0, y0) … (x0 + w, y0 + h) with the corners among them.
BodyPose box_pose(float x0, float y0, float w, float h, int valid = 17) {
  // fx runs through 0, 0.5, 1 and fy through 0 … 1 in quarters, so the first five points already
  // touch all four sides of the box. Eight valid keypoints therefore give the same crop as
  // seventeen.
  BodyPose p;
  for (int i = 0; i < 17; ++i) {
    const float fx = (i % 3) / 2.0f, fy = (i % 5) / 4.0f;
    p.points.emplace_back(x0 + fx * w, y0 + fy * h);
    p.scores.push_back(i < valid ? 0.9f : 0.3f);
  }
  return p;
}

TEST(FbbrCropPerson, GrowsTheKeypointBoxAndClipsIt) {
  struct Case {
    const char* name;
    BodyPose pose;
    uint32_t img_w, img_h;
    std::optional<FbbrCrop> want;  // top, left, width, height, padded w, padded h, pad x, pad y
  };
  for (const Case& c : {
           // The box 500 … 600 × 400 … 620 grows by 25 and 55 on each side: left 475, top 345, 150
           // × 330. The margins 150 / 20 = 7 and 330 / 20 = 16 are rounded down, hence 164 × 362.
           Case{"100 x 220 box", box_pose(500, 400, 100, 220), 3000, 2000, FbbrCrop{345, 475, 150, 330, 164, 362, 7, 16}},
           Case{"clipped at the top left", box_pose(10, 20, 100, 200), 3000, 2000, FbbrCrop{0, 0, 135, 270, 147, 296, 6, 13}},
           Case{"clipped at the bottom right", box_pose(900, 700, 100, 100), 1000, 800, FbbrCrop{675, 875, 125, 125, 137, 137, 6, 6}},
           Case{"8 valid", box_pose(500, 400, 100, 220, 8), 3000, 2000, FbbrCrop{345, 475, 150, 330, 164, 362, 7, 16}},
           Case{"7 valid", box_pose(500, 400, 100, 220, 7), 3000, 2000, std::nullopt},
           Case{"crop 49 high", box_pose(500, 400, 100, 40), 3000, 439, std::nullopt},
           Case{"crop 50 high", box_pose(500, 400, 100, 40), 3000, 440, FbbrCrop{390, 475, 150, 50, 164, 54, 7, 2}},
           Case{"every keypoint below the photo", box_pose(500, 900, 100, 220), 3000, 800, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    const auto got = crop_person(c.pose, c.img_w, c.img_h);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ((std::vector<uint32_t>{got->top, got->left, got->width, got->height, got->padded_width,
                                     got->padded_height, got->pad_x, got->pad_y}),
              (std::vector<uint32_t>{c.want->top, c.want->left, c.want->width, c.want->height, c.want->padded_width,
                                     c.want->padded_height, c.want->pad_x, c.want->pad_y}));
  }
}

FbbrCrop crop_of(uint32_t w, uint32_t h, uint32_t left = 0, uint32_t top = 0) {
  FbbrCrop c;
  c.left = left, c.top = top, c.width = w, c.height = h;
  c.pad_x = w / 20, c.pad_y = h / 20;
  c.padded_width = w + 2 * c.pad_x, c.padded_height = h + 2 * c.pad_y;
  return c;
}

TEST(FbbrLimbBrush, ThicknessAndDrawingScale) {
  struct Case {
    uint32_t w, h;
    int thickness;
    float scale;
    uint32_t map_w, map_h;
  };
  // Widths 30 and 60 sit at the lower thickness limit of 2, the three widest crops at the upper
  // one of 5. Just the last two draw on a smaller map, such as 600 × 900 at 0.25 on 150 × 225.
  for (const Case& c : {Case{60, 90, 2, 1.0f, 60, 90}, Case{30, 50, 2, 1.0f, 30, 50}, Case{90, 120, 3, 1.0f, 90, 120},
                        Case{150, 330, 5, 1.0f, 150, 330}, Case{300, 400, 5, 0.5f, 150, 200},
                        Case{600, 900, 5, 0.25f, 150, 225}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const LimbBrush b = limb_brush(crop_of(c.w, c.h));
    EXPECT_EQ(b.thickness, c.thickness);
    EXPECT_FLOAT_EQ(b.scale, c.scale);
    EXPECT_EQ(b.map_w, c.map_w);
    EXPECT_EQ(b.map_h, c.map_h);
  }
}

std::size_t drawn(const std::vector<float>& map, int channel) {
  std::size_t n = 0;
  // Channels are interleaved, so a channel's values lie 13 apart, and the comparison adds 1 for
  // each pixel holding the drawn value 2.0.
  for (std::size_t i = std::size_t(channel); i < map.size(); i += kChannels) n += map[i] == 2.0f;
  return n;
}

TEST(FbbrDrawLimb, SquaresAlongTheSegmentClippedToTheMap) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1, thickness;
    std::size_t pixels;
  };
  // The half-side thickness / 2 is a whole number: brush 5 reaches 2 pixels out, a 5 × 5 square,
  // while 2 and 3 reach 1. The horizontal segment 5 … 15 thus covers columns 4 … 16 on 3 rows, 13
  // × 3 = 39. At the corner 3 × 3 of the 25 pixels lie on the map.
  for (const Case& c : {Case{"coinciding ends, brush 5", 10, 10, 10, 10, 5, 25},
                        Case{"coinciding ends, brush 3", 10, 10, 10, 10, 3, 9},
                        Case{"one pixel apart", 10, 10, 11, 10, 2, 12},
                        Case{"horizontal 10", 5, 10, 15, 10, 2, 39},
                        Case{"at the corner", 0, 0, 0, 0, 5, 9},
                        Case{"wholly outside", -20, -20, -10, -20, 5, 0}}) {
    SCOPED_TRACE(c.name);
    std::vector<float> map(32 * 24 * kChannels, 0.0f);
    draw_limb(map, 3, c.x0, c.y0, c.x1, c.y1, 32, 24, c.thickness);
    EXPECT_EQ(drawn(map, 3), c.pixels);
    EXPECT_EQ(drawn(map, 4), 0u);
  }
}

// Tensors are planar, unlike draw_limb's map: 65536 = 256 × 256 values per plane, row by row.
float plane_value(const FloatTensor& t, int c, int x, int y) { return t.data[std::size_t(c) * 65536 + y * 256 + x]; }

std::size_t count_on(const FloatTensor& t, int c) {
  return std::size_t(std::count(t.data.begin() + c * 65536, t.data.begin() + (c + 1) * 65536, 1.0f));
}

TEST(FbbrSkeletonMap, LimbsBecomePlusOneAndMissingEndsDrawNothing) {
  // Shoulders (5, 6) and hips (11, 12) of a 600 × 900 crop at the origin:
  // the drawing is shrunk to a quarter.
  BodyPose pose;
  // Keypoints not set below stay mid-crop at score 0.1, so a limb drawn in spite of its score
  // would leave marks in its channel.
  pose.points.assign(17, {300, 450});
  pose.scores.assign(17, 0.1f);
  auto set = [&](int k, float x, float y) { pose.points[k] = {x, y}, pose.scores[k] = 0.9f; };
  set(5, 400, 200), set(6, 200, 200), set(11, 380, 600), set(12, 220, 600);
  pose.scores[11] = 0.3f;  // left hip not valid: limbs 1 and 3 go
  const FbbrCrop crop = crop_of(600, 900);
  const FloatTensor map = build_skeleton_map(pose, crop);
  ASSERT_EQ(map.shape, (std::vector<int64_t>{1, 13, 256, 256}));
  for (float v : map.data) ASSERT_TRUE(v == 1.0f || v == -1.0f);
  EXPECT_GT(count_on(map, 0), 0u);   // shoulder line
  EXPECT_GT(count_on(map, 2), 0u);   // right flank
  EXPECT_EQ(count_on(map, 1), 0u);   // left flank: hip 11 missing
  EXPECT_EQ(count_on(map, 3), 0u);   // hip line
  for (int c = 4; c < 12; ++c) EXPECT_EQ(count_on(map, c), 0u) << c;
  // The middle of the shoulder line: crop (300, 200) → padded (330, 245)
  // → grid (330 × 256 / 660, 245 × 256 / 990) = (128, 63).
  EXPECT_EQ(plane_value(map, 0, 128, 63), 1.0f);
  EXPECT_EQ(plane_value(map, 12, 128, 63), 1.0f);
  // Grid row 120 is crop row 120 × 990 / 256 − 45 = 419, far below the shoulder line at 200.
  EXPECT_EQ(plane_value(map, 0, 128, 120), -1.0f);
  // Channel 12 holds every drawn limb.
  for (int i = 0; i < 65536; ++i) {
    if (map.data[i] == 1.0f || map.data[2 * 65536 + i] == 1.0f) {
      ASSERT_EQ(map.data[12 * 65536 + i], 1.0f) << i;
    }
  }
  // The margins stay −1.
  EXPECT_EQ(plane_value(map, 12, 0, 0), -1.0f);
  // The pads of 30 and 45 pixels both come to about 11.6 grid cells, so the corners lie well
  // inside the margin.
  EXPECT_EQ(plane_value(map, 12, 255, 255), -1.0f);
}

TEST(FbbrImageInput, BlueGreenRedPlanesWithEdgesRepeated) {
  // 80 × 60 photo, left half (10, 20, 30), right half (250, 240, 230).
  Rgb8Image img{80, 60, std::vector<uint8_t>(80 * 60 * 3)};
  for (uint32_t y = 0; y < 60; ++y)
    for (uint32_t x = 0; x < 80; ++x) {
      const bool right = x >= 40;
      for (int c = 0; c < 3; ++c) img.data[(y * 80 + x) * 3 + c] = uint8_t(right ? 250 - 10 * c : 10 + 10 * c);
    }
  const FbbrCrop crop = crop_of(60, 60, 20, 0);  // padded 66 × 66, pads 3
  const FloatTensor t = build_image_input(img, crop);
  ASSERT_EQ(t.shape, (std::vector<int64_t>{1, 3, 256, 256}));
  // Maps 0 … 255 to −1 … 1; blue 30 becomes (0.1176 − 0.5) × 2 = −0.765.
  auto scaled = [](float v) { return (v / 255.0f - 0.5f) * 2.0f; };
  // Grid column 0 lies in the left margin, which repeats column 20.
  EXPECT_NEAR(plane_value(t, 0, 0, 0), scaled(30), 1e-5);  // blue
  EXPECT_NEAR(plane_value(t, 1, 0, 0), scaled(20), 1e-5);  // green
  EXPECT_NEAR(plane_value(t, 2, 0, 0), scaled(10), 1e-5);  // red
  // The last grid column repeats the photo's column 79.
  EXPECT_NEAR(plane_value(t, 0, 255, 255), scaled(230), 1e-5);
  EXPECT_NEAR(plane_value(t, 2, 255, 255), scaled(250), 1e-5);
}

class FbbrModel : public ::testing::Test {
 protected:
  // Emptied before and after, so no test depends on a model that another one loaded.
  void SetUp() override { inference_testing::reset_registry(); }
  void TearDown() override { inference_testing::reset_registry(); }
  void load(const char* file) { ASSERT_TRUE(api::load_model("fbbr", inference_testing::model_path(file), "").ok()); }
  Rgb8Image photo_ = {1200, 1600, std::vector<uint8_t>(1200 * 1600 * 3, 128)};
};

TEST_F(FbbrModel, DeclinesWithoutTheModelOrWithTooFewKeypoints) {
  auto none = precompute_flow(box_pose(300, 300, 400, 800), photo_);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  // A model that would fail if run: seven keypoints never reach it, eight do.
  load("double.onnx");
  auto seven = precompute_flow(box_pose(300, 300, 400, 800, 7), photo_);
  ASSERT_TRUE(seven.ok());
  EXPECT_FALSE(seven->has_value());
  // The failed run comes back as an error, not as an empty flow, which shows that the model was
  // reached.
  EXPECT_FALSE(precompute_flow(box_pose(300, 300, 400, 800, 8), photo_).ok());
}

TEST_F(FbbrModel, StandInFlowFollowsTheSkeleton) {
  load("fbbr.onnx");
  const BodyPose pose = box_pose(300, 300, 400, 800);
  auto flow = precompute_flow(pose, photo_);
  ASSERT_TRUE(flow.ok()) << flow.message();
  ASSERT_TRUE(flow->has_value());
  const BodyFlow& f = **flow;
  // 400 + 2 × 100 and 800 + 2 × 200: the grown box lies inside the 1200 × 1600 photo, so no side
  // is clipped.
  EXPECT_EQ(f.crop.width, 600u);
  EXPECT_EQ(f.crop.height, 1200u);
  ASSERT_EQ(f.flow.size(), kFlowValues);
  // dx is 0.01 × the union channel of the skeleton map; dy 0.01 × blue.
  const FloatTensor map = build_skeleton_map(pose, f.crop);
  for (std::size_t i = 0; i < 65536; i += 97) {
    EXPECT_FLOAT_EQ(f.flow[i * 2], 0.01f * map.data[12 * 65536 + i]);
    // dx and dy sit side by side for each cell. The photo is a flat grey of 128, so blue is 0.0039
    // throughout and dy 0.000039.
    EXPECT_NEAR(f.flow[i * 2 + 1], 0.01f * (128.0f / 255.0f - 0.5f) * 2.0f, 1e-6f);
  }
}

}  // namespace
}  // namespace zv::fbbr
