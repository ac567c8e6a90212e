/*
 * Runs brow_thickness_warp on a 400 × 400 ramp with made-up faces and compares pixels before and
 * after. One test gives the two brows different values to see which brow moves; the other breaks
 * one input of a face at a time and expects the image back unchanged.
 */
#include "portrait_retouching/pipeline/brow_thickness_warp.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "portrait_retouching/face_reshaping/testing/parsing_record.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"

namespace zv::pipeline {
namespace {

// A photo whose colour runs with the row, so a vertical resampling shows.
WorkingRgb ramp_image() {
  // Channel 0 at row y is y / 400, so sampling one row away shifts a value by 0.0025; each further
  // channel adds 0.1.
  WorkingRgb img{std::vector<float>(400 * 400 * 3), 400, 400};
  for (std::size_t y = 0; y < 400; ++y)
    for (std::size_t x = 0; x < 400; ++x)
      for (std::size_t c = 0; c < 3; ++c) img.data[(y * 400 + x) * 3 + c] = float(y) / 400.0f + 0.1f * float(c);
  return img;
}

bridge::FaceDetection face(bridge::FaceParsingData parsing) {
  bridge::FaceDetection f;
  f.faceParsing = std::move(parsing);
  f.landmarks = bridge::FaceLandmark{};
  f.landmarks->densePoints = face_slimming::testing::make_face().landmarks;
  return f;
}

// Channel 0 only, with the 400-pixel row length of ramp_image fixed in the index.
float pixel(const WorkingRgb& img, int x, int y) { return img.data[(std::size_t(y) * 400 + std::size_t(x)) * 3]; }

struct BrowThickness : ::testing::Test {
  // The context slot outlives a single test, so each one starts from a reset slot.
  void SetUp() override { gpu::testing::reset_gpu_context_slot(); }
};

TEST_F(BrowThickness, LeftValueChangesTheClassThreeBrowAndLeavesTheOtherAlone) {
  const WorkingRgb before = ramp_image();
  WorkingRgb img = before;
  const bridge::FaceDetection faces[] = {face(face_slimming::testing::face_parsing_record())};
  // Left value 1, right value 0; column 158, read below, is the middle of 132 … 184.
  brow_thickness_warp(img, faces, 1.0f, 0.0f);
  // Class 3 (x 132 … 184): rows near its top edge now sample nearer the centre line.
  EXPECT_NE(pixel(img, 158, 156), pixel(before, 158, 156));
  // Inside the class 2 brow the right side's weight is 0: unchanged.
  for (int x = 224; x <= 260; x += 4) EXPECT_EQ(pixel(img, x, 160), pixel(before, x, 160)) << x;
}

TEST_F(BrowThickness, FacesLackingWhatTheWarpNeedsAreSkipped) {
  const WorkingRgb before = ramp_image();
  auto one_column = face_slimming::testing::face_parsing_record();
  // Both brow classes shrink to a strip one unit wide, x from 199 up to 200; the other class maps
  // stay as they were.
  for (auto& [id, map] : one_column.classMaps)
    if (id == 2 || id == 3)
      map = bridge::make_float_array(face_slimming::testing::plane_of(
          [](float x, float y) { return x >= 199.0f && x < 200.0f && y > 150.0f && y < 170.0f; }));
  auto short_face = face(face_slimming::testing::face_parsing_record());
  // One dense point fewer than the fixture's full set.
  short_face.landmarks->densePoints->pop_back();
  bridge::FaceDetection no_parsing = face({});
  // face({}) still stores an empty parsing record; the reset makes the record itself absent.
  no_parsing.faceParsing.reset();
  auto nan_eye = face(face_slimming::testing::face_parsing_record());
  (*nan_eye.landmarks->densePoints)[35].first = std::numeric_limits<float>::quiet_NaN();
  // Each face goes in alone, so no valid neighbour can change the image and hide a missing skip.
  for (const bridge::FaceDetection& f : {face(one_column), short_face, no_parsing, nan_eye}) {
    WorkingRgb img = before;
    brow_thickness_warp(img, std::span(&f, 1), 1.0f, 1.0f);
    EXPECT_EQ(img.data, before.data);
  }
}

}  // namespace
}  // namespace zv::pipeline
