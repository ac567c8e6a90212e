/*
 * Checks the pose maths on input that can be worked out by hand: decoding bins to degrees,
 * building a rotation from three angles and posing 21 keypoints with both. The tests lean on one
 * another. Uniform bins are shown to decode to 0 degrees and zero angles to give the identity, so
 * the keypoint tests can pass uniform bins and measure just scale, expression and translation.
 */
#include "live_portrait/math/keypoint_math.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zv::live_portrait {
namespace {

// The other bins stay at 0, so a peak of 60 takes practically all the weight and the expectation
// lands on that bin's own angle. `bin` must be below kPoseBins, as the index is unchecked.
std::vector<float> bins_peaked_at(std::size_t bin) {
  std::vector<float> v(kPoseBins, 0.0f);
  v[bin] = 60.0f;
  return v;
}

TEST(HeadposeDegrees, BinsDecodeToTheirExpectationAndOtherCountsToTheFirstValue) {
  struct Case {
    const char* name;
    std::vector<float> prediction;
    float want, tolerance;
  };
  // The expected angles follow 3 × bin − 97.5: bin 40 gives 120 − 97.5 = 22.5, and uniform bins
  // average to bin 32.5, hence 0. Lists of another length pass their first value through
  // unchanged, so their tolerance is 0.
  const Case cases[] = {
      {"uniform", std::vector<float>(kPoseBins, 1.5f), 0.0f, 1e-4f},
      {"last bin", bins_peaked_at(65), 97.5f, 1e-3f},
      {"first bin", bins_peaked_at(0), -97.5f, 1e-3f},
      {"middle bins", bins_peaked_at(40), 22.5f, 1e-3f},
      {"one value", {12.5f}, 12.5f, 0.0f},
      {"three values", {12.5f, 3.0f, -4.0f}, 12.5f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = headpose_degrees(c.prediction);
    ASSERT_TRUE(d.ok());
    EXPECT_NEAR(*d, c.want, c.tolerance);
  }
  EXPECT_FALSE(headpose_degrees({}).ok());
}

std::array<float, 3> rotate_row(const Rotation3& r, std::array<float, 3> p) {
  // Row vector times row-major matrix, so r[0..2] is where the x axis goes. Reading the matrix by
  // columns would flip the sign of the turns expected below.
  return {p[0] * r[0] + p[1] * r[3] + p[2] * r[6], p[0] * r[1] + p[1] * r[4] + p[2] * r[7],
          p[0] * r[2] + p[1] * r[5] + p[2] * r[8]};
}

TEST(RotationMatrix, ZeroAnglesAreTheIdentityAndEachAxisTurnsTheRightWay) {
  const Rotation3 id = rotation_matrix(0, 0, 0);
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(id[i], i % 4 == 0 ? 1.0f : 0.0f);
  struct Case {
    float pitch, yaw, roll;
    std::array<float, 3> in, want;
  };
  const Case cases[] = {
      {0, 90, 0, {1, 0, 0}, {0, 0, -1}},
      {90, 0, 0, {0, 1, 0}, {0, 0, 1}},
      {0, 0, 90, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pitch << "," << c.yaw << "," << c.roll);
    const auto out = rotate_row(rotation_matrix(c.pitch, c.yaw, c.roll), c.in);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.want[k], 1e-6);
  }
}

TEST(TransformKeypoint, NeutralPoseKeepsPointsAndTranslationSkipsZ) {
  FloatTensor kp{{1, 21, 3}, {}};
  // Distinct values from −0.3 to 0.32, so a swapped point or coordinate shows.
  for (int i = 0; i < 63; ++i) kp.data.push_back(0.01f * float(i) - 0.3f);
  const FloatTensor zero_exp{{1, 21, 3}, std::vector<float>(63, 0.0f)};
  const std::vector<float> uniform(kPoseBins, 0.25f);
  const float one[] = {1.0f};
  auto same = transform_keypoint(kp, uniform, uniform, uniform, std::vector<float>{0, 0, 0}, zero_exp, one);
  ASSERT_TRUE(same.ok()) << same.message();
  ASSERT_EQ(same->shape, kp.shape);
  for (int i = 0; i < 63; ++i) EXPECT_NEAR(same->data[i], kp.data[i], 1e-5);

  auto moved = transform_keypoint(kp, uniform, uniform, uniform, std::vector<float>{1, 2, 3}, zero_exp, one);
  ASSERT_TRUE(moved.ok());
  for (int i = 0; i < 21; ++i) {
    EXPECT_NEAR(moved->data[i * 3] - kp.data[i * 3], 1.0f, 1e-5);
    EXPECT_NEAR(moved->data[i * 3 + 1] - kp.data[i * 3 + 1], 2.0f, 1e-5);
    EXPECT_NEAR(moved->data[i * 3 + 2], kp.data[i * 3 + 2], 1e-5);
  }
  // Scale applies to the posed point plus its expression offset.
  const FloatTensor exp{{1, 21, 3}, std::vector<float>(63, 0.5f)};
  const float two[] = {2.0f};
  auto scaled = transform_keypoint(kp, uniform, uniform, uniform, std::vector<float>{0, 0}, exp, two);
  ASSERT_TRUE(scaled.ok());
  // kp.data[5] is −0.25, so the result is 2 × 0.25 = 0.5; scaling before adding the offset would
  // give 0.
  EXPECT_NEAR(scaled->data[5], 2.0f * (kp.data[5] + 0.5f), 1e-5);
}

TEST(TransformKeypoint, ShapesOutsideTheContractAreRefused) {
  const FloatTensor kp{{1, 21, 3}, std::vector<float>(63, 0.0f)};
  const FloatTensor exp = kp;
  const std::vector<float> pose = {0.0f}, t = {0, 0}, s = {1.0f};
  // The accepted baseline: the calls below each change one argument, so a refusal can be put down
  // to that argument.
  EXPECT_TRUE(transform_keypoint(kp, pose, pose, pose, t, exp, s).ok());
  EXPECT_FALSE(transform_keypoint({{1, 21, 2}, std::vector<float>(42)}, pose, pose, pose, t, exp, s).ok());
  EXPECT_FALSE(transform_keypoint({{1, 21, 3}, std::vector<float>(60)}, pose, pose, pose, t, exp, s).ok());
  EXPECT_FALSE(transform_keypoint(kp, pose, pose, pose, t, {{1, 20, 3}, std::vector<float>(60)}, s).ok());
  EXPECT_FALSE(transform_keypoint(kp, pose, pose, pose, std::vector<float>{0}, exp, s).ok());
  EXPECT_FALSE(transform_keypoint(kp, pose, pose, pose, t, exp, {}).ok());
  EXPECT_FALSE(transform_keypoint(kp, {}, pose, pose, t, exp, s).ok());
}

}  // namespace
}  // namespace zv::live_portrait
