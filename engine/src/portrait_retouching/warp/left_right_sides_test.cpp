// One convention for left and right: every value named …Left works on the
// same side of the image as eyeSizeLeft (the eye of landmarks 33 … 42), and
// its …Right twin on the other. The generated face is mirror-symmetric, so
// a value that lands on the wrong side shows at once.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "portrait_retouching/face_reshaping/face_displacement.hpp"
#include "portrait_retouching/face_reshaping/hair_reshaping.hpp"
#include "portrait_retouching/face_reshaping/testing/face_fixture.hpp"
#include "portrait_retouching/face_reshaping/testing/parsing_record.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/pipeline/brow_thickness_warp.hpp"

namespace zv::pipeline {
namespace {

namespace slim = face_slimming;
// The mirror axis of the generated face; columns below it are the image's left side.
constexpr float kAxis = slim::testing::kAxisX;

// Column where the change sits, weighted by its size; NaN for no change.
float weighted_column(const slim::FaceDisplacementField& f) {
  // A weighted mean of pixel centres in image columns. Magnitudes 1 at column 100 and 3 at column
  // 104 give (100.5 + 3 · 104.5) / 4 = 103.5.
  double sum = 0, at = 0;
  for (std::size_t r = 0; r < f.height; ++r)
    for (std::size_t c = 0; c < f.width; ++c) {
      const std::size_t k = r * f.width + c;
      // The length of the displacement, not its signed parts, so that opposite movements add up
      // instead of cancelling.
      const double m = std::hypot(f.dx[k], f.dy[k]);
      sum += m;
      at += m * (double(f.x0) + double(c) + 0.5);
    }
  // NaN fails both EXPECT_LT and EXPECT_GT, so a value that changes nothing fails the test instead
  // of passing unnoticed.
  return sum > 0 ? float(at / sum) : std::nanf("");
}

// The same measure for values that change pixels and return no field. Samples are interleaved RGB:
// in a 400-wide image, index 1205 is pixel 401, which lies in column 1.
float weighted_column(const WorkingRgb& before, const WorkingRgb& after) {
  double sum = 0, at = 0;
  for (std::size_t i = 0; i < before.data.size(); ++i) {
    const double m = std::fabs(double(after.data[i]) - double(before.data[i]));
    sum += m;
    at += m * (double((i / 3) % before.width) + 0.5);
  }
  return sum > 0 ? float(at / sum) : std::nanf("");
}

// Holds one face, its masks and its parsing record for all the probes. The closures built from it
// capture `this`, so they must not outlive the fixture.
struct LeftRight : ::testing::Test {
  void SetUp() override { gpu::testing::reset_gpu_context_slot(); }
  slim::testing::Fixture face = slim::testing::make_face();
  slim::FaceParsingMasks masks = slim::testing::make_masks(0.5f);
  bridge::FaceParsingData parsing = slim::testing::face_parsing_record();

  // The column of the change that `value` alone makes, through the same
  // entry the warp stage uses for its kind.
  std::function<float(float)> face_value(float slim::FaceShapeValues::*field) {
    return [this, field](float value) {
      // A fresh set of values for each call, with only the chosen member changed, so nothing
      // carries over from one case to the next.
      slim::FaceShapeValues v;
      v.*field = value;
      const auto f = slim::compute_face_displacement(400, 400, face.landmarks, face.mesh, v, &masks);
      // No field counts as no change.
      return f ? weighted_column(*f) : std::nanf("");
    };
  }
};

TEST_F(LeftRight, EveryLeftValueWorksOnTheImageSideOfTheLeftEye) {
  using V = slim::FaceShapeValues;
  struct Case {
    const char* name;
    std::function<float(float)> left, right;
  };
  std::vector<Case> cases;
  // Pointers to members, left one first; the loop below turns each pair into two probes.
  const std::pair<const char*, std::pair<float V::*, float V::*>> face_values[] = {
      {"eyeSize", {&V::eyeSizeLeft, &V::eyeSizeRight}},
      {"eyeDistance", {&V::eyeDistanceLeft, &V::eyeDistanceRight}},
      {"eyeTilt", {&V::eyeTiltLeft, &V::eyeTiltRight}},
      {"eyePosition", {&V::eyePositionLeft, &V::eyePositionRight}},
      {"browDistance", {&V::browDistanceLeft, &V::browDistanceRight}},
      {"browTilt", {&V::browTiltLeft, &V::browTiltRight}},
      {"browShape", {&V::browShapeLeft, &V::browShapeRight}},
      {"browPosition", {&V::browPositionLeft, &V::browPositionRight}},
      {"cheekbone", {&V::cheekboneLeft, &V::cheekboneRight}},
      {"jawline", {&V::jawlineLeft, &V::jawlineRight}},
      {"pointedChin", {&V::pointedChinLeft, &V::pointedChinRight}},
  };
  for (const auto& [name, fields] : face_values)
    cases.push_back({name, face_value(fields.first), face_value(fields.second)});

  // Hair volume has its own entry with separate left and right arguments; the side not under test
  // gets 0.
  auto hair = [this](bool left) {
    return [this, left](float value) {
      const auto f = hair_reshaping::hair_reshaping_field(400, 400, face.landmarks, &parsing, nullptr, 0,
                                                          left ? value : 0, left ? 0 : value, 0);
      return f ? weighted_column(*f) : std::nanf("");
    };
  };
  cases.push_back({"hairVolume", hair(true), hair(false)});

  auto thickness = [this](bool left) {
    return [this, left](float value) {
      WorkingRgb before{std::vector<float>(400 * 400 * 3), 400, 400};
      // A vertical ramp: each pixel holds its row / 400, so row 200 is 0.5. Vertical shifts change
      // it by the same amount in every column, which keeps the picture itself from pulling the
      // weighted column to one side. Purely horizontal shifts would not show.
      for (std::size_t i = 0; i < before.data.size(); ++i) before.data[i] = float((i / 3) / 400) / 400.0f;
      bridge::FaceLandmark landmarks;
      landmarks.densePoints = face.landmarks;
      bridge::FaceDetection detection;
      detection.faceParsing = parsing;
      detection.landmarks = std::move(landmarks);
      // The warp works in place, so the input is copied to have something to compare with.
      WorkingRgb after = before;
      brow_thickness_warp(after, std::span(&detection, 1), left ? value : 0, left ? 0 : value);
      return weighted_column(before, after);
    };
  };
  cases.push_back({"browThickness", thickness(true), thickness(false)});

  for (const Case& c : cases) {
    // Both signs are tried, as growing and shrinking must act on the same side.
    for (const float value : {1.0f, -1.0f}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(value));
      const float left = c.left(value), right = c.right(value);
      // The margin of 5 columns also catches a value that acts on both sides alike: its weighted
      // column falls near the axis and fails here and in the mirrored check.
      EXPECT_LT(left, kAxis - 5.0f) << "…Left changed the image around column " << left;
      EXPECT_GT(right, kAxis + 5.0f) << "…Right changed the image around column " << right;
    }
  }
}

}  // namespace
}  // namespace zv::pipeline
