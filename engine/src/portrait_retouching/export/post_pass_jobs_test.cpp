// The masks the export chain uploads for the eyes and the teeth: each cut
// to its pass's rectangle, holding every value the pass can use, and for a
// group photo bounded by the faces' boxes rather than the image.

#include "portrait_retouching/export/post_pass_jobs.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>

#include "portrait_retouching/face_inference/eye_brightening.hpp"
#include "portrait_retouching/face_inference/testing/synthetic_mesh.hpp"
#include "portrait_retouching/skin/teeth_whitening.hpp"
#include "portrait_retouching/skin/testing/skin_fixtures.hpp"

namespace zv::retouch_export {
namespace {

// `count` faces of `side` pixels in rows of five, both eyes measured; the
// first face's second eye closed.
retouch_preview::RetouchState group(uint32_t w, uint32_t h, int count, float side) {
  retouch_preview::RetouchState s;
  s.export_mode = true;
  for (int i = 0; i < count; ++i) {
    const float cx = side + float(i % 5) * 3 * side, cy = side + float(i / 5) * 2.5f * side;
    bridge::FaceDetection face;
    face.box = {cx - side / 2, cy - side / 2, side, side};
    s.inference.faces.push_back(face);
    const auto points = face_inference_testing::synthetic_face_points(cx, cy, side);
    face_inference::FaceCacheEntry e;
    e.eye_first = eye_segmentation::build_eye_masks(w, h, points, eye_segmentation::kEyeFirstContour,
                                                    eye_segmentation::kEyeFirstIris, 0.4f, true, 1.0f);
    e.eye_second = eye_segmentation::build_eye_masks(w, h, points, eye_segmentation::kEyeSecondContour,
                                                     eye_segmentation::kEyeSecondIris, 0.4f, i != 0, 1.0f);
    s.export_face_records.push_back(std::move(e));
  }
  return s;
}

double total(const std::vector<float>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// Sum of a boxed mask inside the face's box: what the CPU eye step reads.
double inside_face(const eye_segmentation::BoxedMask& m, const MaskSearchRect& r) {
  return total(m.window(r.first_row, r.first_col, r.last_row - r.first_row + 1, r.last_col - r.first_col + 1).values);
}

TEST(PostPassJobs, EyeMasksAreCutToTheirFacesAndKeepEveryValueThere) {
  const uint32_t w = 1200, h = 500;
  const auto state = group(w, h, 3, 120);
  const auto jobs = eye_jobs(state, 0.6f, w, h);
  ASSERT_EQ(jobs.size(), 5u);  // six eyes, face 1's second closed
  const std::size_t face_of_job[] = {0, 1, 1, 2, 2};
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    const EyeJob& job = jobs[j];
    const auto& r = job.roi;
    EXPECT_EQ(job.strength, 0.6f);
    const EyeRoiMasks m = eye_roi_masks(job);
    const std::size_t n = std::size_t(r.roi_x1 - r.roi_x0 + 1) * (r.roi_y1 - r.roi_y0 + 1);
    ASSERT_EQ(m.white.size(), n);
    ASSERT_EQ(m.iris.size(), n);
    ASSERT_EQ(m.opening.size(), n);
    const MaskSearchRect box = face_inference::eye_face_box(state.inference.faces[face_of_job[j]].box, w, h);
    EXPECT_GE(r.roi_x0, box.first_col);
    EXPECT_LE(r.roi_x1, box.last_col);
    EXPECT_GE(r.roi_y0, box.first_row);
    EXPECT_LE(r.roi_y1, box.last_row);
    EXPECT_NEAR(total(m.white), inside_face(job.eye->white_mask, box), 1e-3);
    EXPECT_NEAR(total(m.iris), inside_face(job.eye->iris_mask, box), 1e-3);
    EXPECT_NEAR(total(m.opening), inside_face(job.eye->opening_mask, box), 1e-3);
    EXPECT_GT(total(m.opening), 0.0);
  }
  EXPECT_TRUE(eye_jobs(state, 0.0f, w, h).empty());
}

TEST(PostPassJobs, GroupPhotoOf24MegapixelsUploadsLittleMoreThanItsEyes) {
  // 20 faces of 400 pixels: image-size masks per eye would take 40 × 3 ×
  // 96 MB; the rectangles must stay inside the faces' boxes.
  const uint32_t w = 6000, h = 4000;
  const auto state = group(w, h, 20, 400);
  std::size_t bytes = 0, box_bytes = 0;
  const auto jobs = eye_jobs(state, 1.0f, w, h);
  ASSERT_EQ(jobs.size(), 39u);
  for (const EyeJob& job : jobs) {
    const EyeRoiMasks m = eye_roi_masks(job);
    bytes += (m.white.size() + m.iris.size() + m.opening.size()) * sizeof(float);
  }
  for (const auto& f : state.inference.faces) {
    const MaskSearchRect b = face_inference::eye_face_box(f.box, w, h);
    box_bytes += std::size_t(b.last_row - b.first_row + 1) * (b.last_col - b.first_col + 1) * 3 * sizeof(float);
  }
  std::printf("eye masks uploaded for 20 faces at 24 MP: %zu bytes (image-size: %zu bytes)\n", bytes,
              std::size_t(39) * 3 * w * h * sizeof(float));
  EXPECT_LE(bytes, box_bytes);  // under one set of three face-box masks per face, for two eyes each
  EXPECT_LT(bytes * 1000, std::size_t(39) * 3 * w * h * sizeof(float));
}

TEST(PostPassJobs, TeethMaskIsItsCoreBox) {
  WorkingRgb img = zv::testing::display_image(64, 48, 0.8f, 0.8f, 0.8f);
  const std::vector<bridge::FaceDetection> faces = {zv::testing::face_with_classes({{11, 20, 20, 40, 30}})};
  auto built = teeth_adjustment::build_teeth_mask(faces, img);
  ASSERT_TRUE(built.ok() && built->has_value());
  const auto& core = (*built)->core;
  const auto job = teeth_job(faces, img, 0.7f);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->roi.roi_x0, core.first_col);
  EXPECT_EQ(job->roi.roi_y1, core.last_row);
  EXPECT_EQ(job->roi.degree, 0.7f);
  ASSERT_EQ(job->mask.size(), (core.last_row - core.first_row + 1) * (core.last_col - core.first_col + 1));
  for (std::size_t y = core.first_row; y <= core.last_row; ++y)
    for (std::size_t x = core.first_col; x <= core.last_col; ++x)
      ASSERT_EQ(job->mask[(y - core.first_row) * (core.last_col - core.first_col + 1) + (x - core.first_col)],
                (*built)->mask.at(y, x));
  EXPECT_FALSE(teeth_job(faces, img, 0.0f));
  EXPECT_FALSE(teeth_job({}, img, 0.7f));
}

}  // namespace
}  // namespace zv::retouch_export
