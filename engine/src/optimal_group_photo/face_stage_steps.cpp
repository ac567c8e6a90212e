#include "optimal_group_photo/face_stage_steps.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "common/inference/model_handle.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "eye_detection/eye_classifier.hpp"
#include "face_cluster/face_chip.hpp"
#include "face_cluster/face_tile_refine.hpp"
#include "face_cluster/quality.hpp"
#include "face_cluster/recognition.hpp"
#include "optimal_group_photo/face_landmarks_106.hpp"

namespace zv::optimal_group_photo {

namespace {

// The log line of a face whose 106 points recognition does not align on.
std::string drift_text(const std::optional<face_cluster::face_align::FivePointDrift>& drift) {
  if (!drift) return "[ogp 导入] 106 点或检测五点聚于一处，识别改用检测五点";
  char text[200];
  std::snprintf(text, sizeof text, "缩放 %.2f，旋转 %.0f°，平移 %.2f 眼距，最远点 %.2f 眼距", drift->scale,
                drift->rotation_deg, drift->shift, drift->worst_point);
  return std::string("[ogp 导入] 106 点与检测五点不符（") + text + "），识别改用检测五点";
}

// The handle when the registry holds a loaded model of that kind.
std::optional<ModelHandle> loaded_model(const char* model_id, ModelKind kind) {
  auto h = model_registry::get_model_handle(model_id);
  if (!h || h->kind != kind || !h->slot) return std::nullopt;
  return h;
}

class RegistrySteps final : public FaceStageSteps {
 public:
  explicit RegistrySteps(bool detect_closed_eyes) {
    landmark_ = loaded_model("landmark_106", ModelKind::Landmark106);
    if (!landmark_) log::warn(kImportTarget, "[ogp 导入] 106 点模型未加载，跳过五官标记");
    if (!detect_closed_eyes) return;
    eye_ = loaded_model(eye_detection::eye_classifier::kModelId, ModelKind::EyeClassifier);
    if (!eye_) log::warn(kImportTarget, "[ogp 导入] 闭眼检测模型未加载，将跳过闭眼检查");
    mesh_ = loaded_model("face_mesh", ModelKind::FaceMesh);
    if (!mesh_) log::warn(kImportTarget, "[ogp 导入] FaceMesh 模型未加载，将跳过闭眼检查");
  }

  Result<RoiCrop1024> crop_tile(const Rgb8Image& photo, const FaceDetection& face) override {
    return face_cluster::service::crop_square_face_tile(photo, face);
  }

  bool refine(const RoiCrop1024& tile, FaceDetection& face, FaceIndex index, const std::string& path) override {
    auto detector = loaded_model("face_detection", ModelKind::FaceDetection);
    if (!detector) return false;
    face_cluster::service::LargeFaceDiag diag;
    face_cluster::service::refine_face_in_roi(tile, face, *detector->slot, kRefineScoreThreshold, diag,
                                              uint32_t(index), path);
    return true;
  }

  Result<ChipTensor> chip(const RoiCrop1024& tile, const FaceDetection& face) override {
    if (!loaded_model(face_cluster::recognition::kModelId, ModelKind::FaceRecognition))
      return make_error(kRecognitionMissingText);
    // The quality gate's threshold was set on chips aligned by the detector's
    // points: it keeps judging those, while recognition reads the steadier one.
    auto chip = face_cluster::service::face_chip_from_tile(tile, face);
    if (!chip.ok()) return chip.error();
    const std::optional<FaceDetection> aligned = aligned_by_106(tile, face);
    if (!aligned) {
      FloatTensor tensor = face_cluster::recognition::chips_to_batch(*chip);
      return ChipTensor{std::move(*chip), std::move(tensor)};
    }
    auto steady = face_cluster::service::face_chip_from_tile(tile, *aligned);
    if (!steady.ok()) return steady.error();
    return ChipTensor{std::move(*chip), face_cluster::recognition::chips_to_batch(*steady)};
  }

  Result<EmbedVerdict> embed(const PreparedWork& work, float min_quality, const std::string& path,
                             FaceIndex index) override {
    auto recognition = loaded_model(face_cluster::recognition::kModelId, ModelKind::FaceRecognition);
    if (!recognition) return make_error(kRecognitionMissingText);
    if (auto quality = loaded_model(face_cluster::quality::kModelId, ModelKind::FaceQuality)) {
      face_cluster::service::LargeFaceDiag diag;
      if (!face_cluster::service::passes_face_quality(work.chip, *quality->slot, min_quality, path, uint32_t(index),
                                                      work.face.score, true, diag))
        return EmbedVerdict{true, {}};
    }
    auto embedding = face_cluster::recognition::embed_faces(*recognition->slot, work.tensor);
    if (!embedding.ok()) return embedding.error();
    return EmbedVerdict{false, std::move(*embedding)};
  }

  bool has_landmarks() const override { return landmark_.has_value(); }

  Status enrich_landmarks(const RoiCrop1024& tile, FaceDetection& face) override {
    return enrich_face_landmarks_106(*landmark_, tile, face);
  }

  bool eye_check_possible() const override { return eye_ && mesh_; }

  eye_detection::FaceEyeState eye_state(const FaceDetection& face, const Rgb8Image& photo, const RoiCrop1024* tile,
                                        float threshold) override {
    return eye_detection::detect_face_eye_state_in_tile(face, photo, tile, photo.width, photo.height, nullptr,
                                                        *eye_->slot, mesh_->slot.get(), threshold);
  }

 private:
  // The face with the five points recognition aligns on where the 106 model
  // is loaded, so a face small in a class photo embeds as it does at full
  // size; none without the model, key points, on its error, or where its
  // points are not the detector's face (the detector's own points serve
  // then, so a landmark model blind to a face cannot merge two people).
  std::optional<FaceDetection> aligned_by_106(const RoiCrop1024& tile, const FaceDetection& face) const {
    if (!landmark_ || !face.landmarks) return std::nullopt;
    std::optional<face_cluster::face_align::FivePointDrift> drift;
    auto aligned = face_aligned_by_106(*landmark_, tile, face, drift);
    if (!aligned.ok()) {
      log::warn(kImportTarget, "[ogp 导入] 106 点对齐失败，识别改用检测五点: " + aligned.message());
      return std::nullopt;
    }
    if (!*aligned) log::info(kImportTarget, drift_text(drift));
    return std::move(*aligned);
  }

  std::optional<ModelHandle> landmark_, eye_, mesh_;
};

}  // namespace

std::shared_ptr<FaceStageSteps> registry_face_stage_steps(bool detect_closed_eyes) {
  return std::make_shared<RegistrySteps>(detect_closed_eyes);
}

}  // namespace zv::optimal_group_photo
