#pragma once

// Test-only: the models an export needs, loaded from the generated test
// models, and removed again after each test.

#include <gtest/gtest.h>

#include <string>

#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/testing/inference_fixtures.hpp"

namespace zv::retouch_export::testing {

// The generator stand-in always; the face detector and the skin
// segmentation when asked for.
inline void load_export_models(bool with_detector, bool with_skin = true) {
  ASSERT_TRUE(
      api::load_model("portrait_generator", inference_testing::model_path("portrait_generator.onnx"), "").ok());
  if (with_detector) {
    ASSERT_TRUE(api::load_model("face_detection", inference_testing::model_path("face_detection.onnx"), "").ok());
  }
  if (with_skin) {
    ASSERT_TRUE(api::load_model("skin_seg", inference_testing::model_path("skin_seg.onnx"), "").ok());
  }
}

inline void remove_export_models() {
  for (const char* id : {"portrait_generator", "face_detection", "skin_seg"}) {
    model_registry::remove_model_handle(id);
    model_registry::remove_session_slot(id);
  }
}

}  // namespace zv::retouch_export::testing
