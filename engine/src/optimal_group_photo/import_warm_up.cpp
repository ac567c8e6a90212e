#include "optimal_group_photo/import_warm_up.hpp"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "api/operation_registry.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "eye_detection/eye_classifier.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/landmark.hpp"
#include "face_cluster/quality.hpp"
#include "face_cluster/recognition.hpp"
#include "optimal_group_photo/face_stage_records.hpp"
#include "portrait_retouching/face_inference/eye_segmentation.hpp"

namespace zv::optimal_group_photo {

namespace {

// A loaded model of that kind; missing ones are skipped without a word.
std::optional<ModelHandle> warm_handle(const char* id, ModelKind kind) {
  auto h = model_registry::get_model_handle(id);
  if (!h || h->kind != kind || !h->slot) return std::nullopt;
  return h;
}

Rgb8Image blank_rgb8(uint32_t side) {
  Rgb8Image img;
  img.width = img.height = side;
  img.data.assign(size_t(side) * side * 3, 0);
  return img;
}

long long whole_ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Results and errors are of no use here: the run only warms the sessions.
void run_face_warm_up() {
  const auto start = std::chrono::steady_clock::now();
  if (auto h = warm_handle("face_detection", ModelKind::FaceDetection)) {
    (void)face_cluster::detection::detect_faces_in_shared_image(*h->slot, blank_rgb8(640), 640, 640, 0.4f);
  }
  if (auto h = warm_handle(face_cluster::recognition::kModelId, ModelKind::FaceRecognition)) {
    FloatTensor t;
    t.shape = {1, 3, 112, 112};
    t.data.assign(3 * 112 * 112, 0.0f);
    (void)face_cluster::recognition::embed_faces(*h->slot, t);
  }
  if (auto h = warm_handle(face_cluster::quality::kModelId, ModelKind::FaceQuality)) {
    face_cluster::quality::Rgb32fImage chip;
    chip.width = chip.height = 112;
    chip.data.assign(112 * 112 * 3, 0.0f);
    (void)face_cluster::quality::assess_face_quality(*h->slot, chip);
  }
  if (auto h = warm_handle("landmark_106", ModelKind::Landmark106)) {
    (void)face_cluster::landmark::detect_landmarks_106(*h, blank_rgb8(192));
  }
  log::info(kImportTarget, "[ogp 导入] 逐脸模型预热完成 " + std::to_string(whole_ms_since(start)) + "ms");
}

void run_eye_warm_up() {
  const auto start = std::chrono::steady_clock::now();
  if (auto h = warm_handle(eye_detection::eye_classifier::kModelId, ModelKind::EyeClassifier)) {
    (void)eye_detection::eye_classifier::classify_eye(*h->slot, blank_rgb8(224));
  }
  if (auto h = warm_handle(eye_segmentation::kModelId, ModelKind::FaceMesh)) {
    (void)eye_segmentation::run_face_mesh(*h->slot, blank_rgb8(256));
  }
  log::info(kImportTarget, "[ogp 导入] 闭眼模型预热完成 " + std::to_string(whole_ms_since(start)) + "ms");
}

// Stands for std::once_flag, which a test cannot rearm: the first caller
// runs the warm-up while later ones wait on the lock, and a warm-up that
// threw is tried again by the next caller.
struct WarmGuard {
  std::mutex lock;
  bool done = false;
};

void once_guarded(WarmGuard& guard, void (*warm)()) {
  std::lock_guard hold(guard.lock);
  if (guard.done) return;
  try {
    warm();
    guard.done = true;
  } catch (...) {
    // A failed warm-up only costs the first photo some time.
  }
}

void rearm(WarmGuard& guard) {
  std::lock_guard hold(guard.lock);
  guard.done = false;
}

WarmGuard& face_guard() {
  static WarmGuard guard;
  return guard;
}
WarmGuard& eye_guard() {
  static WarmGuard guard;
  return guard;
}

void ogp_warmup_import_models() {
  warm_face_models();
  warm_eye_models();
}

}  // namespace

void warm_face_models() { once_guarded(face_guard(), run_face_warm_up); }
void warm_eye_models() { once_guarded(eye_guard(), run_eye_warm_up); }

void testing_forget_warm_ups() {
  rearm(face_guard());
  rearm(eye_guard());
}

}  // namespace zv::optimal_group_photo

ZV_OPERATION_WORK(ogp_warmup_import_models, zv::optimal_group_photo::ogp_warmup_import_models);
