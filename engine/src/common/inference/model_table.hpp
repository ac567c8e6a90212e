#pragma once

// Every model id the registry loads through `load_model`: its handle kind,
// the load log text and the fixed input sizes its users read.

#include <optional>
#include <string_view>

#include "common/inference/model_handle.hpp"

namespace zv::model_registry {

struct ModelSpec {
  std::string_view id;
  ModelKind kind;
  std::string_view load_log;  // followed by the model path
  uint32_t width = 0, height = 0;
};

inline constexpr ModelSpec kModelTable[] = {
    {"face_detection", ModelKind::FaceDetection, "加载人脸检测模型: "},
    {"face_recognition", ModelKind::FaceRecognition, "加载人脸识别模型: "},
    {"face_quality", ModelKind::FaceQuality, "加载人脸质量评估模型: "},
    {"landmark_106", ModelKind::Landmark106, "加载 106 关键点模型: ", 192, 192},
    {"saliency", ModelKind::Saliency, "加载显著性检测模型: "},
    {"face_parsing", ModelKind::PlainSession, "加载 face_parsing: "},
    {"face_mesh", ModelKind::FaceMesh, "加载 face_mesh: "},
    {"dinov2_scene", ModelKind::PlainSession, "加载 dinov2_scene: "},
    {"eye_classifier", ModelKind::EyeClassifier, "加载闭眼检测模型: "},
    {"chinese_ner", ModelKind::ChineseNer, "加载中文 NER: "},
    {"live_portrait", ModelKind::LivePortrait, ""},
    {"portrait_generator", ModelKind::PlainSession, "加载 portrait_generator: "},
    {"skin_seg", ModelKind::PlainSession, "加载 skin_seg: "},
    {"flaw_detection", ModelKind::PlainSession, "加载 flaw_detection: "},
    {"flaw_inpainting", ModelKind::PlainSession, "加载 flaw_inpainting: "},
    {"rtmpose", ModelKind::RtmPose, "加载 rtmpose: ", 192, 256},
    {"fbbr", ModelKind::PlainSession, "加载 fbbr: "},
    {"lama_inpaint", ModelKind::LamaInpaint, "加载涂抹消除模型: "},
    {"face_restoration", ModelKind::FaceRestoration, "加载人脸修复模型: ", 512, 512},
    {"super_resolution", ModelKind::SuperResolution, "加载超分模型: "},
    {"portrait_matting", ModelKind::PortraitMatting, "加载人像抠图模型: ", 1024, 1024},
};

inline std::optional<ModelSpec> find_model_spec(std::string_view id) {
  for (const auto& spec : kModelTable) {
    if (spec.id == id) return spec;
  }
  return std::nullopt;
}

}  // namespace zv::model_registry
