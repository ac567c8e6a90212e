#include "portrait_retouching/face_inference/face_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "portrait_retouching/face_inference/testing/synthetic_mesh.hpp"
#include "portrait_retouching/masks/testing/parsing_fixtures.hpp"

namespace zv::face_inference {
namespace {

using log::Level;

bridge::FaceBox box_at(float cx, float cy, float w, float h) { return {cx - w / 2, cy - h / 2, w, h}; }

TEST(FaceCrop, SquareOfOnePointSixTheLargerSideCutAtTheEdges) {
  struct Case {
    bridge::FaceBox box;
    CropRect want;
  };
  for (const Case& c : {
           Case{box_at(500, 400, 100, 80), {420, 320, 160, 160}},
           Case{box_at(30, 20, 100, 100), {0, 0, 110, 100}},          // left and top edge
           Case{box_at(1970, 1480, 100, 100), {1890, 1400, 110, 100}},  // right and bottom edge
           Case{{-500, -500, 10, 10}, {0, 0, 0, 0}},                   // wholly outside
       }) {
    const CropRect r = face_crop_rect(c.box, 2000, 1500);
    EXPECT_EQ(r.left, c.want.left) << c.box.x;
    EXPECT_EQ(r.top, c.want.top) << c.box.x;
    EXPECT_EQ(r.width, c.want.width) << c.box.x;
    EXPECT_EQ(r.height, c.want.height) << c.box.x;
  }
}

// A dark photo with red squares: the stand-in detector finds faces on
// saturated red only.
Rgb8Image photo_with_faces(uint32_t w, uint32_t h, const std::vector<std::pair<uint32_t, uint32_t>>& corners) {
  Rgb8Image img{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3, 0)};
  for (const auto& [x0, y0] : corners)
    for (uint32_t y = y0; y < y0 + 80 && y < h; ++y)
      for (uint32_t x = x0; x < x0 + 80 && x < w; ++x) img.data[(std::size_t(y) * w + x) * 3] = 255;
  return img;
}

class FaceCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { inference_testing::reset_registry(); }
  void TearDown() override { inference_testing::reset_registry(); }
  static void load(const char* id, const char* file) {
    ASSERT_TRUE(api::load_model(id, inference_testing::model_path(file), "").ok()) << id;
  }
};

TEST_F(FaceCacheTest, NoDetectorIsAnErrorAndNothingIsCached) {
  auto cache = cache_face_inference({}, photo_with_faces(320, 240, {}));
  ASSERT_FALSE(cache.ok());
  EXPECT_EQ(cache.message(), "人脸检测模型未加载");
}

TEST_F(FaceCacheTest, PhotoWithoutFacesStillRunsThePrecompute) {
  load("face_detection", "face_detection.onnx");
  log::testing::ScopedCapture capture;
  auto cache = cache_face_inference(PrecomputeModels::from_registry(), photo_with_faces(320, 240, {}));
  ASSERT_TRUE(cache.ok()) << cache.message();
  EXPECT_TRUE(cache->faces.empty());
  EXPECT_TRUE(cache->face_entries.empty());
  EXPECT_EQ(capture.count(Level::Info, "[cache] 人脸检测: 0 个, "), 1u);
  EXPECT_EQ(capture.count(Level::Warn, "皮肤分割失败: 皮肤分割模型未加载"), 1u);
  EXPECT_EQ(capture.count(Level::Info, "[cache] 预处理人脸: "), 1u);
  EXPECT_EQ(cache->precompute.image_width, 320u);
}

TEST_F(FaceCacheTest, FacesGetCropsMeshPointsAndBothEyes) {
  load("face_detection", "face_detection.onnx");
  load("face_mesh", "face_mesh.onnx");
  load("skin_seg", "skin_seg.onnx");
  load("flaw_detection", "double.onnx");  // inpainting missing: no blemish-free crops, no warning
  const Rgb8Image rgb = photo_with_faces(480, 320, {{60, 80}, {300, 140}});
  log::testing::ScopedCapture capture;
  auto cache = cache_face_inference(PrecomputeModels::from_registry(), rgb);
  ASSERT_TRUE(cache.ok()) << cache.message();
  ASSERT_FALSE(cache->faces.empty());
  ASSERT_EQ(cache->face_entries.size(), cache->faces.size());
  EXPECT_TRUE(cache->precompute.skin_seg.has_value());
  EXPECT_EQ(capture.count(Level::Warn, ""), 0u);
  for (std::size_t i = 0; i < cache->faces.size(); ++i) {
    SCOPED_TRACE(i);
    const FaceCacheEntry& e = cache->face_entries[i];
    const CropRect r = face_crop_rect(cache->faces[i].box, rgb.width, rgb.height);
    EXPECT_EQ(e.crop_left, r.left);
    EXPECT_EQ(e.crop_width, r.width);
    EXPECT_EQ(e.crop.data.size(), std::size_t(r.width) * r.height * 3);
    EXPECT_FALSE(e.flaw_free_crop.has_value());
    ASSERT_TRUE(e.mesh_points && e.eye_first && e.eye_second);
    EXPECT_EQ(e.mesh_points->size(), 478u);
    // The stand-in's eyes are open (ratio about 0.43): masks drawn.
    EXPECT_TRUE(e.eye_first->open);
    EXPECT_NEAR(e.eye_first->openness, 1.0f, 1e-6f);
    EXPECT_FALSE(e.eye_first->opening_mask.empty());
    EXPECT_EQ(e.eye_first->opening_mask.image_width, 480u);
    EXPECT_EQ(capture.count(Level::Info, "[cache] 人脸 " + std::to_string(i + 1) + " 推理缓存: "), 1u);
  }
  EXPECT_EQ(capture.count(Level::Info, "[cache] 人脸推理缓存: "), 1u);
}

TEST_F(FaceCacheTest, FaceMeshFailureCostsOnlyTheEyes) {
  load("face_detection", "face_detection.onnx");
  load("face_mesh", "face_mesh_short.onnx");
  log::testing::ScopedCapture capture;
  auto cache = cache_face_inference(PrecomputeModels::from_registry(), photo_with_faces(480, 320, {{60, 80}}));
  ASSERT_TRUE(cache.ok()) << cache.message();
  ASSERT_FALSE(cache->faces.empty());
  EXPECT_EQ(capture.count(Level::Warn, "眼睛分割失败: 输出长度错误: 1404 != 1434"), cache->faces.size());
  for (const FaceCacheEntry& e : cache->face_entries) {
    EXPECT_FALSE(e.mesh_points || e.eye_first || e.eye_second);
    EXPECT_FALSE(e.crop.data.empty());
  }

  // Without the model: no eyes and no message.
  model_registry::remove_model_handle("face_mesh");
  capture.clear();
  bridge::FaceDetection face = cache->faces[0];
  const FaceCacheEntry plain = build_face_entry(photo_with_faces(480, 320, {{60, 80}}), face);
  EXPECT_FALSE(plain.eye_first.has_value());
  EXPECT_EQ(capture.count(Level::Warn, ""), 0u);
}

TEST_F(FaceCacheTest, BlemishRemovalIsKeptOnlyWhenItChangedTheCrop) {
  load("flaw_detection", "double.onnx");
  load("flaw_inpainting", "double.onnx");
  bridge::FaceDetection face;
  face.box = box_at(100, 100, 50, 50);
  // The crop starts at the photo's (60, 60); its pixel (5, 5) is a dark
  // spot on skin.
  Rgb8Image rgb = photo_with_faces(200, 200, {{60, 60}});
  for (std::size_t y = 60; y <= 75; ++y)
    for (std::size_t x = 60; x <= 75; ++x) {
      const bool spot = x == 65 && y == 65;
      for (std::size_t ch = 0; ch < 3; ++ch) rgb.data[(y * 200 + x) * 3 + ch] = uint8_t(spot ? 60 - 10 * ch : 180 - 20 * ch);
    }
  struct Case {
    const char* name;
    int change;  // 0 same bytes, 1 changed, 2 error
    bool parsed;  // without the face's parsing nobody knows where its skin is
  };
  for (const Case& c : {Case{"same", 0, true}, Case{"changed", 1, true}, Case{"error", 2, true},
                        Case{"changed, no parsing", 1, false}}) {
    SCOPED_TRACE(c.name);
    face.faceParsing.reset();
    if (c.parsed) face.faceParsing = zv::testing::parsing_record({{1, zv::testing::flat_plane(1.0f)}});
    OtherAnalyses other;
    other.find_flaws = [&](const Rgb8Image& img, SessionSlot&, SessionSlot&,
                           const flaw_removal::FillPlan&) -> Result<flaw_removal::FlawPixels> {
      if (c.change == 2) return make_error("tiles broke");
      // Pixel (5, 5) found, inside the crop (one on its border is left as
      // cut by it); changed or given back as it was.
      flaw_removal::FlawPixels found(img.width, img.height);
      const std::size_t at = (5 * std::size_t(img.width) + 5) * 3;
      uint8_t pixel[3] = {img.data[at], img.data[at + 1], img.data[at + 2]};
      if (c.change == 1) pixel[2] ^= 1;
      found.add_run(5, 5, pixel, 1);
      return found;
    };
    log::testing::ScopedCapture capture;
    const FaceCacheEntry e = build_face_entry(rgb, face, other);
    EXPECT_EQ(e.flaw_free_crop.has_value(), c.change == 1 && c.parsed);
    EXPECT_EQ(capture.count(Level::Warn, "祛瑕疵预计算失败: tiles broke"), c.change == 2 ? 1u : 0u);
  }
}

// A photo left while it opens: once `stopped` says so, no face analysis,
// blemish search nor face entry is begun, however far the analysis got.
// With the faces' points and parsing: their hair is parsed after every
// face's own, and a stop never leaves a hair waiting for a face.
TEST_F(FaceCacheTest, AStoppedAnalysisBeginsNoMoreBlemishSearchesNorEntries) {
  load("face_detection", "face_detection.onnx");
  load("landmark_106", "landmark_106.onnx");
  load("face_parsing", "face_parsing.onnx");
  load("skin_seg", "skin_seg.onnx");
  load("flaw_detection", "double.onnx");
  load("flaw_inpainting", "double.onnx");
  const Rgb8Image rgb = photo_with_faces(640, 320, {{40, 80}, {280, 80}, {520, 80}});
  for (const int stop_after : {-1, 0, 1}) {  // never, at once, after the first search
    SCOPED_TRACE(stop_after);
    std::atomic<int> searches{0};
    OtherAnalyses other = OtherAnalyses::installed();
    other.find_flaws = [&](const Rgb8Image& img, SessionSlot&, SessionSlot&,
                           const flaw_removal::FillPlan&) -> Result<flaw_removal::FlawPixels> {
      ++searches;
      return flaw_removal::FlawPixels(img.width, img.height);
    };
    const auto stopped = [&] { return stop_after >= 0 && searches.load() >= stop_after; };
    log::testing::ScopedCapture capture;
    auto cache = cache_face_inference(PrecomputeModels::from_registry(), rgb, other, stopped);
    ASSERT_TRUE(cache.ok()) << cache.message();
    ASSERT_EQ(cache->faces.size(), 3u);
    if (stop_after < 0) {
      for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string face = "人脸 " + std::to_string(i + 1) + " ";
        EXPECT_TRUE(cache->faces[i].faceParsing.has_value());
        EXPECT_EQ(capture.count(Level::Info, face + "头发解析完成") + capture.count(Level::Info, face + "无头发区域"), 1u)
            << "each face's hair is parsed once, after its points";
      }
    }
    std::size_t built = 0;
    for (const FaceCacheEntry& e : cache->face_entries) built += e.crop.data.empty() ? 0 : 1;
    // Stopped at once, not even the skin is looked at.
    if (stop_after <= 0) {
      EXPECT_EQ(cache->precompute.skin_seg.has_value(), stop_after < 0);
    }
    if (stop_after < 0) {
      EXPECT_EQ(built, 3u);
      EXPECT_GE(searches.load(), 3);  // each face's, and the body's where it has sure skin
    } else {
      // Searches begun before the stop may end (two faces run side by side).
      EXPECT_LE(searches.load(), stop_after + 2);
      EXPECT_LE(built, std::size_t(stop_after + 2));
      EXPECT_LT(built, 3u);
    }
  }
}

TEST(EyeMaskMemory, GroupPhotoOf24MegapixelsStaysWithinTheFaceBoxes) {
  // 6000 × 4000 with 20 faces of 400 pixels: image-size masks would take
  // 40 eyes × 3 masks × 96 MB = 11.5 GB.
  const uint32_t W = 6000, H = 4000;
  std::size_t total = 0, crop_area = 0;
  for (int i = 0; i < 20; ++i) {
    const float cx = 400.0f + float(i % 5) * 1200.0f, cy = 500.0f + float(i / 5) * 1000.0f;
    const bridge::FaceBox box = box_at(cx, cy, 400, 400);
    const CropRect crop = face_crop_rect(box, W, H);
    crop_area += std::size_t(crop.width) * crop.height;
    const auto points = face_inference_testing::synthetic_face_points(cx, cy, 400);
    for (int eye = 0; eye < 2; ++eye) {
      const auto& contour = eye ? eye_segmentation::kEyeSecondContour : eye_segmentation::kEyeFirstContour;
      const auto& iris = eye ? eye_segmentation::kEyeSecondIris : eye_segmentation::kEyeFirstIris;
      const auto m = eye_segmentation::build_eye_masks(W, H, points, contour, iris, 0.4f, true, 1.0f);
      total += m.bytes();
      for (const auto* mask : {&m.white_mask, &m.iris_mask, &m.opening_mask}) {
        ASSERT_FALSE(mask->empty());
        EXPECT_GE(mask->left, crop.left);
        EXPECT_GE(mask->top, crop.top);
        EXPECT_LE(mask->left + mask->values.cols, crop.left + crop.width);
        EXPECT_LE(mask->top + mask->values.rows, crop.top + crop.height);
      }
    }
  }
  const std::size_t full = std::size_t(40) * 3 * W * H * sizeof(float);
  RecordProperty("eye_mask_bytes", std::to_string(total));
  std::printf("eye masks of 20 faces at 24 MP: %zu bytes (image-size masks: %zu bytes)\n", total, full);
  EXPECT_LE(total, crop_area * 3 * sizeof(float) * 2);  // three masks per eye, two eyes, each inside its crop
  EXPECT_LT(total * 1000, full);
}

}  // namespace
}  // namespace zv::face_inference
