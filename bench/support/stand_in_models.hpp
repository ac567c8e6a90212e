// The small stand-in ONNX models the tests' generator writes, for benchmarks
// that time the code around inference rather than a real network.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "common/inference/model_loader.hpp"

namespace zv::bench {

// The folder the generator writes the models into, made on the first call of
// a run; aborts the program when the generator fails, as no figure means
// anything without the models. Needs ZV_SOURCE_DIR.
inline const std::string& stand_in_models_dir() {
  static const std::string dir = [] {
    const std::string d = (std::filesystem::temp_directory_path() / "zorvik_bench_models").string();
    const std::string cmd = std::string("/usr/bin/python3 ") + ZV_SOURCE_DIR +
                            "/engine/src/common/inference/testing/make_test_models.py '" + d + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return d;
  }();
  return dir;
}

// Registers the models [ids] from that folder under their ids; aborts when one fails.
inline void load_stand_in_models(std::initializer_list<const char*> ids) {
  for (const char* id : ids)
    if (!model_registry::load_model(id, stand_in_models_dir() + "/" + id + ".onnx", "").ok()) std::abort();
}

// The models a photo's import runs: detection, recognition and the face stages after them.
inline void load_face_import_models() {
  load_stand_in_models({"face_detection", "face_recognition", "face_quality", "landmark_106", "eye_classifier", "face_mesh"});
}

}  // namespace zv::bench
