// The stand-in models and the parameters of the smart-pick analysis
// benchmarks: operation 114 with every test on, three calls in flight as the
// application keeps them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/parallel/frame_recycler.hpp"
#include "smart_pick/analysis.hpp"

namespace zv::bench {

inline constexpr int kInFlight = 3;

inline std::string tmp_dir() {
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/smart_pick_bench";
  std::filesystem::create_directories(dir);
  return dir;
}

// The stand-in models, written once; their sessions are built again
// whenever the benchmark's core count changes, so the inference pools are
// sized for the cores in use as they would be on such a machine.
inline bool load_models(int cores) {
  static const std::string dir = [] {
    const std::string d = tmp_dir() + "/models";
    std::filesystem::create_directories(d);
    const std::string cmd = "/usr/bin/python3 " + std::string(ZV_SOURCE_DIR) +
                            "/engine/src/common/inference/testing/make_test_models.py '" + d + "' > /dev/null";
    return std::system(cmd.c_str()) == 0 ? d : std::string();
  }();
  static int loaded_for = 0;
  if (dir.empty()) return false;
  if (loaded_for == cores) return true;
  const std::pair<const char*, zv::ModelKind> models[] = {{"face_detection", zv::ModelKind::FaceDetection},
                                                          {"eye_classifier", zv::ModelKind::EyeClassifier},
                                                          {"face_mesh", zv::ModelKind::FaceMesh},
                                                          {"saliency", zv::ModelKind::Saliency}};
  for (const auto& [id, kind] : models) {
    auto session = zv::model_registry::build_session_from_source(id, dir + "/" + id + ".onnx", "");
    if (!session.ok()) return false;
    zv::model_registry::register_model_handle(
        id, zv::slot_handle(kind, std::make_shared<zv::SessionSlot>(std::move(*session))));
  }
  loaded_for = cores;
  return true;
}

inline zv::bridge::SpSmartPickAnalysisParams every_test() {
  zv::bridge::SpSmartPickAnalysisParams p;
  p.closedEyeEnabled = p.blurEnabled = p.overexposureEnabled = p.underexposureEnabled = p.duplicateEnabled = true;
  p.closedEyeThreshold = 0.8f;
  p.blurSensitivity = p.overexposureSensitivity = p.underexposureSensitivity = 1;
  p.clearFaceScoreThreshold = 0.5f;
  return p;
}

// The whole program is one batch, where the next photo starts before the
// last one ends and frames go from one photo to the next: only the very
// first round meets fresh ones, as on a day's shoot, not the first of
// every repetition.
inline void batch_scope() { static const zv::FrameRecyclingScope batch; }

}  // namespace zv::bench
