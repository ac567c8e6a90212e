#pragma once

// Test-only helpers of the preview-session tests: photo files, stand-in
// models, and a clean session store.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/image/image_test_fixtures.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/testing/process_tmp_dir.hpp"
#include "portrait_retouching/preview/session_lifecycle.hpp"
#include "portrait_retouching/preview/source_cache.hpp"

namespace zv::preview_testing {

inline std::string temp_dir(const std::string& name) { return testing_tmp::process_tmp_dir("retouch_preview/" + name); }

// A JPEG of the pattern at w × h, with an EXIF orientation when not 0.
inline std::string write_jpeg(const std::string& dir, const std::string& name, uint32_t w, uint32_t h,
                              uint16_t orientation = 0) {
  auto jpeg = testing_image::make_jpeg(testing_image::pattern(w, h), 90);
  if (orientation != 0) jpeg = testing_image::with_orientation(jpeg, orientation);
  const std::string path = dir + "/" + name;
  testing_image::write_file(path, jpeg);
  return path;
}

struct PreviewSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// Width and height of preview bytes, after checking their length.
inline PreviewSize preview_size(const std::vector<uint8_t>& bytes) {
  PreviewSize s;
  EXPECT_GE(bytes.size(), 8u);
  if (bytes.size() < 8) return s;
  std::memcpy(&s.width, bytes.data(), 4);
  std::memcpy(&s.height, bytes.data() + 4, 4);
  EXPECT_EQ(bytes.size(), 8 + 4 * size_t(s.width) * s.height);
  return s;
}

// Loads stand-in models (id, generated file) for the life of the object:
// by default the generator, the face detector and the skin segmentation, so
// a session's analysis and stages run for real.
struct StandInRetouchModels {
  std::vector<std::pair<std::string, std::string>> models;
  explicit StandInRetouchModels(std::vector<std::pair<std::string, std::string>> m = {
                                    {"portrait_generator", "portrait_generator.onnx"},
                                    {"face_detection", "face_detection.onnx"},
                                    {"skin_seg", "skin_seg.onnx"}})
      : models(std::move(m)) {
    for (const auto& [id, file] : models)
      EXPECT_TRUE(api::load_model(id, inference_testing::model_path(file), "").ok()) << id;
  }
  ~StandInRetouchModels() {
    for (const auto& [id, file] : models) {
      model_registry::remove_model_handle(id);
      model_registry::remove_session_slot(id);
    }
  }
};

// Every test starts and ends with an empty store.
class PreviewStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    retouch_preview::release_all_preview_sessions();
    retouch_preview::testing_clear_source_cache();
  }
  void TearDown() override {
    retouch_preview::release_all_preview_sessions();
    retouch_preview::testing_clear_source_cache();
  }
};

}  // namespace zv::preview_testing
