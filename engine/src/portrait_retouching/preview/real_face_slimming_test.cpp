// Face slimming of a real face through the preview session and its render,
// on the detector and the 106 points the set-up makes from real weights:
// the rendered difference lies on that face's sides, from its eye line down.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/png_encode.hpp"
#include "portrait_retouching/pipeline/executor.hpp"
#include "portrait_retouching/preview/session_store.hpp"
#include "portrait_retouching/preview/testing/preview_fixtures.hpp"

namespace zv::retouch_preview {
namespace {

namespace fs = std::filesystem;

const fs::path kMade = ZV_REAL_MODELS_DIR;
constexpr const char* kAstronaut = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

class RealFaceSlimming : public preview_testing::PreviewStoreTest {
 protected:
  void SetUp() override {
    preview_testing::PreviewStoreTest::SetUp();
    for (const char* f : {"face_detection.onnx", "landmark_106.onnx", "face_parsing.onnx"})
      if (!fs::exists(kMade / f))
        GTEST_SKIP() << "the set-up made no real face models (offline?): run scripts/deps.sh";
    if (!fs::exists(kAstronaut)) GTEST_SKIP() << "astronaut photo missing: install python3-skimage";
    inference_testing::reset_registry();
    for (const char* id : {"face_detection", "landmark_106", "face_parsing"})
      ASSERT_TRUE(api::load_model(id, (kMade / (std::string(id) + ".onnx")).string(), "").ok()) << id;
    // The retouch's generator and skin segmentation have no real weights.
    for (const char* id : {"portrait_generator", "skin_seg"})
      ASSERT_TRUE(api::load_model(id, inference_testing::model_path(std::string(id) + ".onnx"), "").ok()) << id;
  }
  void TearDown() override {
    preview_testing::PreviewStoreTest::TearDown();
    inference_testing::reset_registry();
  }
};

TEST_F(RealFaceSlimming, MovesOnlyTheFacesSidesFromTheEyeLineDown) {
  const std::string photo = preview_testing::temp_dir("real_slimming") + "/astronaut.png";
  {
    auto decoded = image_utils::open_image(kAstronaut);
    ASSERT_TRUE(decoded.ok());
    testing_image::write_file(photo, *image_utils::encode_png_rgb8(to_rgb8(*decoded)));
  }
  constexpr int64_t kId = 41;
  auto opened = init_preview_session(photo, kId, 2000, false);
  ASSERT_TRUE(opened.ok()) << opened.message();
  bridge::FaceDetection face;
  {
    auto held = SessionStore::instance().lock();
    const PreviewSession* session = SessionStore::instance().find(held, kId);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->state.inference.faces.size(), 1u) << "the astronaut's one face";
    face = session->state.inference.faces[0];
  }
  ASSERT_TRUE(face.landmarks && face.landmarks->densePoints) << "no 106 points on the real face";
  const auto& points = *face.landmarks->densePoints;

  auto plain = pipeline::run_retouch_pipeline(kId, bridge::PortraitRetouchParams{}, false);
  ASSERT_TRUE(plain.ok()) << plain.message();
  bridge::PortraitRetouchParams slim;
  slim.faceSlimmingDegree = 1.0f;
  auto slimmed = pipeline::run_retouch_pipeline(kId, slim, false);
  ASSERT_TRUE(slimmed.ok()) << slimmed.message();
  const auto size = preview_testing::preview_size(*plain);
  ASSERT_EQ(plain->size(), slimmed->size());

  // The face as its 106 points place it: brows to chin, contour side to
  // side. Slimming pushes the contour from the temples (at the eye line)
  // down to the chin, each push reaching 0.4 of the face's base length, so
  // nothing above the brows moves, nor anything beyond the face's sides.
  float top = points[0].second, bottom = points[0].second, left = points[0].first, right = points[0].first;
  for (const auto& [x, y] : points) {
    top = std::min(top, y), bottom = std::max(bottom, y);
    left = std::min(left, x), right = std::max(right, x);
  }
  const float eye_line = (points[38].second + points[88].second) / 2;
  const float margin = 0.25f * (right - left);
  size_t moved = 0, above_brows = 0, below_eyes = 0, outside = 0;
  float highest = bottom;
  for (uint32_t y = 0; y < size.height; ++y)
    for (uint32_t x = 0; x < size.width; ++x) {
      const size_t at = 8 + (size_t(y) * size.width + x) * 4;
      int diff = 0;
      for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(int((*plain)[at + c]) - int((*slimmed)[at + c])));
      if (diff <= 8) continue;
      ++moved;
      highest = std::min(highest, float(y));
      above_brows += float(y) < top ? 1 : 0;
      below_eyes += float(y) >= eye_line ? 1 : 0;
      outside += float(x) < left - margin || float(x) > right + margin || float(y) > bottom + margin ? 1 : 0;
    }
  EXPECT_GT(moved, 200u) << "slimming moved nothing";
  EXPECT_EQ(above_brows, 0u) << "pixels moved above the brows (y " << top << "), the highest at y " << highest;
  EXPECT_EQ(outside, 0u) << "pixels moved away from the face";
  EXPECT_GT(double(below_eyes), 0.9 * double(moved)) << "slimming moved the face above its eye line";
  std::printf("slimming: %zu pixels moved, %.1f %% below the eye line (y %.0f), the highest at y %.0f; face y %.0f..%.0f\n",
              moved, 100.0 * double(below_eyes) / double(std::max<size_t>(moved, 1)), eye_line, highest, top, bottom);
}

}  // namespace
}  // namespace zv::retouch_preview
