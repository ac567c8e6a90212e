// Head-pose severities from key points.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "optimal_group_photo/head_pose.hpp"

namespace zv::optimal_group_photo {
namespace {

using P = bridge::F32Pair;

// Leaves the dense points absent, so pitch comes from the five points unless a test adds them.
bridge::FaceDetection face_with(P le, P re, P nose, P lm, P rm) {
  bridge::FaceDetection f;
  f.box = {0, 0, 200, 200};
  f.landmarks = bridge::FaceLandmark{le, re, nose, lm, rm, std::nullopt};
  return f;
}

// Turns a point about the origin; a positive angle carries the x axis towards the y axis.
P rotated(P p, float degrees) {
  const float r = degrees / 57.29578f;
  return {p.first * std::cos(r) - p.second * std::sin(r), p.first * std::sin(r) + p.second * std::cos(r)};
}

void expect_value(const std::optional<float>& got, std::optional<float> want, const char* what) {
  SCOPED_TRACE(what);
  // Presence is compared first, since an absent severity and a 0 mean different things. A mismatch
  // leaves only this helper, so the remaining severities of the face are still checked.
  ASSERT_EQ(got.has_value(), want.has_value());
  if (want) {
    EXPECT_NEAR(*got, *want, 2e-3f);
  }
}

TEST(HeadPose, TableOfFaces) {
  // Eyes 100 apart at y 100; mouth 60 below unless a case moves it.
  const struct {
    const char* name;
    bridge::FaceDetection face;
    std::optional<float> pitch, yaw, roll;
  } cases[] = {
      {"frontal: nose midway, level", face_with({100, 100}, {200, 100}, {150, 130}, {120, 160}, {180, 160}),
       std::nullopt, 0.0f, 0.0f},
      {"eyes 4 apart: no yaw or roll, pitch still measured",
       face_with({100, 100}, {104, 100}, {102, 112}, {98, 160}, {106, 160}), 1.706f, std::nullopt, std::nullopt},
      {"nose at t 0.2", face_with({100, 100}, {200, 100}, {120, 130}, {120, 160}, {180, 160}), std::nullopt, 2.0f,
       0.0f},
      {"nose on the eye line at t 0.36", face_with({100, 100}, {200, 100}, {136, 100}, {120, 160}, {180, 160}),
       std::nullopt, 1.0f, 0.0f},
      {"nose at t 0.36 well below the eyes", face_with({100, 100}, {200, 100}, {136, 200}, {120, 260}, {180, 260}),
       std::nullopt, 0.0f, 0.0f},
      {"raised face: s 0.2", face_with({100, 100}, {200, 100}, {150, 112}, {120, 160}, {180, 160}), 1.706f, 0.0f,
       0.0f},
      {"lowered face: s 0.8", face_with({100, 100}, {200, 100}, {150, 148}, {120, 160}, {180, 160}), -1.824f, 0.0f,
       0.0f},
      {"no key points", bridge::FaceDetection{}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HeadPose pose = head_pose_severities(c.face);
    expect_value(pose.pitch, c.pitch, "pitch");
    expect_value(pose.yaw, c.yaw, "yaw");
    expect_value(pose.roll, c.roll, "roll");
  }
}

// An eye line at 22 degrees gives 22/11 = 2 while the mouth, at 20, is only 2 degrees away. A
// level mouth is 22 degrees away, over the 14 allowed.
TEST(HeadPose, RollNeedsTheMouthLineToAgree) {
  const P le = rotated({-50, 0}, 22), re = rotated({50, 0}, 22), nose = rotated({0, 30}, 22);
  const HeadPose tilted = head_pose_severities(face_with(le, re, nose, rotated({-30, 60}, 20), rotated({30, 60}, 20)));
  ASSERT_TRUE(tilted.roll);
  EXPECT_NEAR(*tilted.roll, 2.0f, 1e-3f);
  const HeadPose level_mouth = head_pose_severities(face_with(le, re, nose, {-30, 60}, {30, 60}));
  ASSERT_TRUE(level_mouth.roll);
  // Rejected roll is 0, not absent: the eyes were far enough apart to measure.
  EXPECT_EQ(*level_mouth.roll, 0.0f);
}

TEST(HeadPose, PitchUsesThe106PointsWhenPresent) {
  // Five points of a frontal face, 106 points of a raised one.
  bridge::FaceDetection f = face_with({100, 100}, {200, 100}, {150, 130}, {120, 160}, {180, 160});
  // Every other point sits at the frontal nose position, so only the indices set below can produce
  // the raised result.
  std::vector<P> dense(106, P{150, 130});
  // Putting group A on the right checks the sorting of the eyes; taken unsorted, the line would
  // point left and no pitch would be reported.
  for (size_t i = 33; i <= 42; ++i) dense[i] = {200, 100};  // group A right of group B
  for (size_t i = 87; i <= 96; ++i) dense[i] = {100, 100};
  dense[52] = {120, 160};
  dense[61] = {180, 160};
  dense[86] = {150, 112};
  f.landmarks->densePoints = dense;
  const HeadPose pose = head_pose_severities(f);
  ASSERT_TRUE(pose.pitch);
  // The dense nose is 12 of 60 pixels down from eyes to mouth, s 0.2. The five points alone give s
  // 0.5 and no pitch.
  EXPECT_NEAR(*pose.pitch, 1.706f, 2e-3f);
  EXPECT_EQ(landmark_centroid(dense, {33, 34, 35, 36, 37, 38, 39, 40, 41, 42}), (P{200, 100}));
}

}  // namespace
}  // namespace zv::optimal_group_photo
