// One photo's detection on the generated stand-in detector: whole photos and
// huge wide ones in tiles, the size filter's empty result and a missing model.

#include <gtest/gtest.h>

#include "common/inference/model_loader.hpp"
#include "common/inference/testing/generated_model_slots.hpp"
#include "common/log/log_capture.hpp"
#include "face_cluster/face_test_fixtures.hpp"
#include "optimal_group_photo/photo_face_detection.hpp"

namespace zv::optimal_group_photo {
namespace {

// Owns copies of the texts, since the reporter is handed string views.
struct Report {
  std::string stage, message;
  double fraction;
};

// Builds a dark grey photo with a pure red square for each {x, y, side}. The input's reporter
// keeps a reference to `reports`, so that vector must outlive the call.
PhotoFacesInput photo_input(uint32_t w, uint32_t h, std::vector<std::array<uint32_t, 3>> squares,
                            std::vector<Report>& reports) {
  Rgb8Image photo = face_testing::solid_rgb8(w, h, 20, 20, 20);
  for (const auto& [x, y, side] : squares) {
    for (uint32_t r = y; r < y + side; ++r)
      for (uint32_t c = x; c < x + side; ++c) {
        // Written without a bounds check, so each square must lie inside the photo.
        uint8_t* px = &photo.data[(size_t(r) * w + c) * 3];
        px[0] = 255;
        px[1] = px[2] = 0;
      }
  }
  PhotoFacesInput in;
  in.photo = DecodedImage::from_rgb8(std::move(photo));
  in.path = "/shots/wide.jpg";
  in.reporter = [&reports](std::string_view s, std::string_view m, double f) {
    reports.push_back({std::string(s), std::string(m), f});
  };
  // Detection gets 0.08 to 0.08 + 0.12 = 0.2 of the progress; the tests below rely on that end.
  in.range = {0.08, 0.12, 0.8};
  in.min_face_quality = 0;
  in.detect_closed_eyes = true;
  return in;
}

// The model registry is shared by the tests, so it is reset before loading and again afterwards;
// otherwise a test that needs missing models could find these.
class PhotoDetectionOnModels : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_registry();
    ASSERT_EQ(inference_testing::load_face_import_models(), "") << "the id of a model that did not load";
  }
  void TearDown() override { inference_testing::reset_registry(); }
};

TEST_F(PhotoDetectionOnModels, HugeWidePhotoIsDetectedInFourTiles) {
  std::vector<Report> reports;
  log::testing::ScopedCapture capture;
  // A tile maps 102.4 px to one cell of the detector's frame; each square covers one.
  auto result = process_photo_faces(photo_input(6001, 1000, {{96, 96, 115}, {4460, 96, 115}}, reports));
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_TRUE(result->tiled);
  EXPECT_FLOAT_EQ(result->detector_scale, 0.3125f);
  EXPECT_GE(result->det_faces, 2u);
  // The starts across are 0, 1536, 3072 and 3953, hence four tiles; a height of 1000 needs a
  // single row.
  EXPECT_EQ(capture.count("超大图改走分块检测: 原图 6001x1000, 横向 4 块, 纵向 1 块, 共 4 块, 步长 1536"), 1u);
  EXPECT_EQ(capture.count("[large_face_diag] tiled_detect image=6001x1000 raw="), 1u);
  EXPECT_EQ(capture.count("[ogp 导入] wide.jpg 检测 "), 1u);
  double last = 0;
  for (const Report& r : reports) {
    // Reports past 0.2 belong to the per-face stages and are left out of the order check.
    if (r.stage != "faces" || r.fraction > 0.2 + 1e-9) continue;
    EXPECT_GE(r.fraction, last - 1e-9) << r.message;  // detection only moves forward
    EXPECT_GE(r.fraction, 0.08 - 1e-9);
    last = r.fraction;
  }
  bool found_faces_right = false;
  // The second square, at x 4460, lies in the tiles starting at 3072 and 3953. Inside a tile no x
  // can exceed 2048, so a box past 4000 proves the shift was applied.
  for (const auto& f : result->kept_faces) found_faces_right = found_faces_right || f.box.x > 4000;
  EXPECT_TRUE(found_faces_right) << "a face of the last tile is back in photo coordinates";
}

// The photo is plain grey with no squares, so the list of faces stays empty and the per-face
// stages are skipped.
TEST_F(PhotoDetectionOnModels, OnlyTinyFacesGiveTheEmptyResult) {
  std::vector<Report> reports;
  auto result = process_photo_faces(photo_input(640, 480, {}, reports));
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_FALSE(result->tiled);
  EXPECT_EQ(result->det_faces, 0u);
  EXPECT_TRUE(result->kept_faces.empty());
  EXPECT_EQ(result->eye_batch.path, "/shots/wide.jpg");
  ASSERT_FALSE(reports.empty());
  // The closing "enrich" report appears because photo_input turns closed-eye detection on.
  EXPECT_EQ(reports.back().stage, "enrich");
  EXPECT_EQ(reports.back().message, "未发现人脸");
  EXPECT_DOUBLE_EQ(reports.back().fraction, 0.2);
}

// Uses no fixture, so that no model is loaded; the reset removes whatever another test may have
// left.
TEST(PhotoDetection, WithoutTheDetectorTheAnalysisFails) {
  inference_testing::reset_registry();
  std::vector<Report> reports;
  auto result = process_photo_faces(photo_input(64, 64, {}, reports));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "人脸检测模型未加载");
  // The model check comes before the first progress report.
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace zv::optimal_group_photo
