#pragma once

// Test-only helpers of the face-box eye operations: photo files painted in the
// stand-in classifier's colours (blue reads as closed eyes, red as open, grey
// 128 as closed with a probability near 0.8), the stand-in models in the
// registry, and the progress items a sink received.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "api/engine_exports.hpp"
#include "bridge/arg_reader.hpp"
#include "bridge/bridge_records.hpp"
#include "bridge/stream_sink.hpp"
#include "bridge/testing/progress_items.hpp"
#include "common/image/png_encode.hpp"
#include "common/inference/model_registry.hpp"
#include "common/testing/process_tmp_dir.hpp"
#include "face_cluster/face_test_fixtures.hpp"

namespace zv::eye_detection::eye_ops_testing {

inline std::string write_png(const std::string& name, const Rgb8Image& rgb) {
  const std::string path = testing_tmp::process_tmp_dir("face_box_eye") + "/" + name;
  const auto png = image_utils::encode_png_rgb8(rgb);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  return path;
}

// Upright bands of the given colours, left to right.
inline Rgb8Image banded_photo(uint32_t w, uint32_t h, const std::vector<std::array<uint8_t, 3>>& bands) {
  Rgb8Image rgb = face_testing::solid_rgb8(w, h, 0, 0, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const auto& c = bands[size_t(x) * bands.size() / w];
      std::copy(c.begin(), c.end(), &rgb.data[(size_t(y) * w + x) * 3]);
    }
  return rgb;
}

// Blue on the left half, red on the right.
inline Rgb8Image blue_red_photo(uint32_t w, uint32_t h) { return banded_photo(w, h, {{0, 0, 255}, {255, 0, 0}}); }

inline void remove_eye_models() {
  for (const char* id : {"eye_classifier", "face_mesh"}) model_registry::remove_model_handle(id);
}

// `eye_file`: eye_classifier_green_fails.onnx leaves green faces unjudged.
inline void register_eye_models(bool eye = true, bool mesh = true, const char* eye_file = "eye_classifier.onnx") {
  remove_eye_models();
  inference_testing::reset_switches({"eye_classifier", "face_mesh"});
  if (eye) {
    model_registry::register_model_handle(
        "eye_classifier", slot_handle(ModelKind::EyeClassifier, face_testing::model_slot("eye_classifier", eye_file)));
  }
  if (mesh) {
    model_registry::register_model_handle(
        "face_mesh", slot_handle(ModelKind::FaceMesh, face_testing::model_slot("face_mesh", "face_mesh.onnx")));
  }
}

using bridge::testing::progress_items;
using bridge::testing::recording_sink;

}  // namespace zv::eye_detection::eye_ops_testing
