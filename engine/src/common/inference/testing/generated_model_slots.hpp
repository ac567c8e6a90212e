#pragma once

// Test-only: the generated models (inference_fixtures.hpp) put to use, in a
// slot of their own or registered as the face import finds them.

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "common/inference/model_loader.hpp"
#include "common/inference/session_slot.hpp"
#include "common/inference/testing/inference_fixtures.hpp"

namespace zv::inference_testing {

// A session of the generated model [file] under [id] in a slot of its own;
// aborts the test program when it does not load, as no case can run then.
inline SlotPtr slot_of(const char* id, const char* file) {
  auto session = model_registry::build_session_from_source(id, model_path(file), "");
  if (!session.ok()) std::abort();
  return std::make_shared<SessionSlot>(std::move(*session));
}

// Registers the generated models a photo's face import runs under their ids;
// the id of the first that fails to load, or empty when all load.
inline std::string load_face_import_models() {
  for (const char* id : {"face_detection", "face_recognition", "face_quality", "landmark_106", "eye_classifier",
                         "face_mesh"}) {
    if (!model_registry::load_model(id, model_path(std::string(id) + ".onnx"), "").ok()) return id;
  }
  return {};
}

}  // namespace zv::inference_testing
