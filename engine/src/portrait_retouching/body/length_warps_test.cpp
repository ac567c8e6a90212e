#include "portrait_retouching/body/length_warps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zv::body_length {
namespace {

// Every pixel holds its own row number, so a warped pixel shows the source
// row it was read from.
WorkingRgb row_ramp(uint32_t w, uint32_t h) {
  WorkingRgb img{std::vector<float>(std::size_t(w) * h * 3), w, h};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) img.data[(std::size_t(y) * w + x) * 3 + c] = float(y);
  return img;
}

float at(const WorkingRgb& img, uint32_t x, uint32_t y) { return img.data[(std::size_t(y) * img.width + x) * 3]; }

struct Keypoint {
  int index;
  float x, y, score;
};

// `entries`: the length of the score list.
BodyPose pose_of(std::initializer_list<Keypoint> points, std::size_t entries = 17) {
  BodyPose p{std::vector<std::pair<float, float>>(17, {0, 0}), std::vector<float>(17, 0.0f)};
  for (const Keypoint& k : points) p.points[k.index] = {k.x, k.y}, p.scores[k.index] = k.score;
  p.scores.resize(entries);
  return p;
}

// Shoulders at row 300, hips 344.8276 rows lower: the band runs from 413.79
// to 613.79, 200 rows. Nose at 220: the fade above the head ends at row 118
// and starts at 84.4. Torso columns 150 to 250: window [136, 264], feather 26.
constexpr float kTorso = 200.0f / 0.58f;
constexpr float kTop = 300.0f + 0.33f * kTorso, kBottom = 300.0f + 0.91f * kTorso;
BodyPose torso_pose(float score = 0.9f) {
  return pose_of({{0, 200, 220, 0.9f},
                  {5, 150, 300, score},
                  {6, 250, 300, 0.9f},
                  {11, 160, 300 + kTorso, 0.9f},
                  {12, 240, 300 + kTorso, 0.9f}});
}

TEST(TorsoBandStretch, WorkedExamples) {
  const WorkingRgb img = row_ramp(400, 800);
  const BodyPose pose = torso_pose();
  struct Case {
    float value, k, extra;  // extra = (k − 1) × 200
    float moved_row, moved_to;  // a row between head and band: reads moved_to
  };
  for (const Case& c : {Case{1.0f, 1.11f, 22.0f, 200.0f, 222.0f}, Case{-1.0f, 0.9f, -20.0f, 200.0f, 180.0f},
                        Case{5.0f, 1.11f, 22.0f, 200.0f, 222.0f}, Case{-2.0f, 0.9f, -20.0f, 200.0f, 180.0f}}) {
    SCOPED_TRACE(c.value);
    const WorkingRgb out = stretch_torso_band(img, &pose, c.value);
    // The band [top, bottom] now fills [top − extra, bottom]: d rows into it
    // the output reads top + d / k.
    const float y = std::ceil(kTop - c.extra), d = y - (kTop - c.extra);
    EXPECT_NEAR(at(out, 200, uint32_t(y)), kTop + d / c.k, 0.01f);
    EXPECT_NEAR(at(out, 200, uint32_t(c.moved_row)), c.moved_to, 1e-3f);
    for (uint32_t y : {614u, 700u, 799u}) EXPECT_FLOAT_EQ(at(out, 200, y), float(y));
    // Background above the head and columns beyond the feather keep their rows.
    for (uint32_t y : {0u, 50u, 84u}) EXPECT_FLOAT_EQ(at(out, 200, y), float(y));
    for (uint32_t y : {200u, 300u, 400u}) {
      EXPECT_FLOAT_EQ(at(out, 100, y), float(y));
      EXPECT_FLOAT_EQ(at(out, 300, y), float(y));
    }
  }
}

TEST(TorsoBandStretch, UnreliablePosesAndTinyValuesLeaveTheImage) {
  const WorkingRgb img = row_ramp(400, 800);
  const BodyPose close = pose_of({{5, 150, 300, 0.9f}, {6, 250, 300, 0.9f}, {11, 160, 314, 0.9f}, {12, 240, 314, 0.9f}});
  const BodyPose unsure = torso_pose(0.3f);
  const BodyPose reliable = torso_pose();
  BodyPose short_list = torso_pose();
  short_list.scores.resize(12);
  struct Case {
    const char* what;
    const BodyPose* pose;
    float value;
    WorkingRgb image;
  };
  const Case cases[] = {{"shoulders within 14 rows of the hips", &close, 1.0f, img},
                        {"a torso keypoint at score 0.3", &unsure, 1.0f, img},
                        {"a score list of 12", &short_list, 1.0f, img},
                        {"no pose", nullptr, 1.0f, img},
                        {"a value of 1e-7", &reliable, 1e-7f, img},
                        {"an image of 13 rows", &reliable, 1.0f, row_ramp(400, 13)}};
  for (const Case& c : cases) EXPECT_EQ(stretch_torso_band(c.image, c.pose, c.value).data, c.image.data) << c.what;
}

TEST(TorsoBandStretch, BothBandWarpsApplyTheSameStretchTwice) {
  const WorkingRgb img = row_ramp(400, 800);
  const BodyPose pose = torso_pose();
  const WorkingRgb once = waist_length_warp::stretch_torso_band(img, &pose, 0.5f);
  EXPECT_EQ(upper_body_length_warp::stretch_torso_band(img, &pose, 0.5f).data, once.data);
  EXPECT_EQ(upper_body_length_warp::stretch_torso_band(once, &pose, 0.5f).data,
            stretch_torso_band(stretch_torso_band(img, &pose, 0.5f), &pose, 0.5f).data);
  EXPECT_NE(stretch_torso_band(once, &pose, 0.5f).data, once.data);
}

TEST(LengthenBelowWaist, WaistLineMovesUpByItsShareOfTheStretch) {
  // H = 1000, shoulders at 200, hips at 600: waist = 200 + 0.62 × 400 = 448,
  // yw = 448, L = 551, k = 1.092: the waist line (row 449) is read 50.69 rows higher.
  const WorkingRgb img = row_ramp(8, 1000);
  const BodyPose pose = pose_of({{5, 3, 200, 0.9f}, {6, 5, 200, 0.9f}, {11, 3, 600, 0.9f}, {12, 5, 600, 0.9f}});
  const WorkingRgb out = lengthen_below_waist(img, &pose, 1.0f);
  const float lift = 0.092f * 551.0f;
  EXPECT_NEAR(at(out, 2, 100), 100.0f + lift, 1e-3f);
  EXPECT_NEAR(at(out, 2, 300), 300.0f + lift, 1e-3f);
  EXPECT_NEAR(at(out, 2, 449), (449.0f + lift - 449.0f) / 1.092f + 449.0f, 1e-3f);
  EXPECT_NEAR(at(out, 2, 999), 999.0f, 1e-3f);  // the bottom stays near the bottom
  // legLengthening beyond 1 acts as 1; 0 or below does nothing.
  EXPECT_EQ(lengthen_below_waist(img, &pose, 3.0f).data, out.data);
  EXPECT_EQ(lengthen_below_waist(img, &pose, 0.0f).data, img.data);
  EXPECT_EQ(lengthen_below_waist(img, &pose, -1.0f).data, img.data);
}

TEST(LengthenBelowWaist, WaistLineRules) {
  // Without shoulders: waist = max(hip − max(0.038 H, 14), 0.11 H) = 600 − 38.
  const WorkingRgb img = row_ramp(4, 1000);
  struct Case {
    const char* what;
    BodyPose pose;
    float yw;  // NaN: unchanged
  };
  const Case cases[] = {
      {"hips only", pose_of({{11, 1, 600, 0.9f}, {12, 2, 600, 0.9f}}), 562.0f},
      {"one hip, one shoulder", pose_of({{6, 1, 200, 0.9f}, {11, 1, 600, 0.9f}}), 448.0f},
      // Hip 12 needs a list of 13 entries: with 12, hip 11 alone counts.
      {"twelve entries", pose_of({{5, 1, 200, 0.9f}, {6, 1, 200, 0.9f}, {11, 1, 600, 0.9f}}, 12), 448.0f},
      // Shoulder and hip rows 10 apart: the hip bound wins, waist = hip − 6.
      {"crossed bounds", pose_of({{5, 1, 495, 0.9f}, {6, 1, 495, 0.9f}, {11, 1, 505, 0.9f}, {12, 1, 505, 0.9f}}),
       499.0f},
      {"no hips", pose_of({{5, 1, 200, 0.9f}, {6, 1, 200, 0.9f}}), NAN},
      {"eleven entries", pose_of({{11, 1, 600, 0.9f}}, 11), NAN},
  };
  for (const Case& c : cases) {
    const WorkingRgb out = lengthen_below_waist(img, &c.pose, 1.0f);
    if (std::isnan(c.yw)) {
      EXPECT_EQ(out.data, img.data) << c.what;
      continue;
    }
    const float L = 999.0f - c.yw, lift = 0.092f * L;
    EXPECT_NEAR(at(out, 1, 10), 10.0f + lift, 1e-3f) << c.what;
    const float line = c.yw + 1.0f;
    const uint32_t y = uint32_t(std::ceil(line - lift)) + 1;
    EXPECT_NEAR(at(out, 1, y), (float(y) + lift - line) / 1.092f + line, 1e-3f) << c.what;
  }
}

TEST(LengthenBelowHips, HipLineClampedTo92PercentAndTheBottomLeaves) {
  const WorkingRgb img = row_ramp(4, 1000);
  const BodyPose low = pose_of({{11, 1, 950, 0.9f}, {12, 2, 950, 0.9f}});
  const WorkingRgb out = lengthen_below_hips(img, &low, 1.0f);
  for (uint32_t y : {0u, 500u, 920u}) EXPECT_FLOAT_EQ(at(out, 1, y), float(y));
  EXPECT_NEAR(at(out, 1, 999), 78.0f / 1.092f + 921.0f, 1e-3f);
  const BodyPose mid = pose_of({{12, 2, 500, 0.9f}});
  const WorkingRgb half = lengthen_below_hips(img, &mid, 0.5f);
  EXPECT_FLOAT_EQ(at(half, 1, 501), 501.0f);
  EXPECT_NEAR(at(half, 1, 700), 199.0f / 1.046f + 501.0f, 1e-3f);
  const BodyPose unsure = pose_of({{11, 1, 500, 0.3f}});
  EXPECT_EQ(lengthen_below_hips(img, &unsure, 1.0f).data, img.data);
  EXPECT_EQ(lengthen_below_hips(img, nullptr, 1.0f).data, img.data);
  EXPECT_EQ(lengthen_below_hips(img, &mid, 0.0f).data, img.data);
}

}  // namespace
}  // namespace zv::body_length
