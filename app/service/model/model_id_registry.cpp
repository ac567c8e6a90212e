/*
 * Holds fixed tables that link engine model ids to feature packs and to model files. Each table is
 * built on first use and lives until the program ends, while the lookups return a copy, or nothing
 * for an unknown key. The tables depend on each other: a new deferred id needs a place in a pack
 * and, unless it is loaded specially as ocr is, a file.
 */
#include "service/model/model_id_registry.h"

#include <QHash>

namespace zv {

const QStringList& ModelIdRegistry::basicIds() {
  static const QStringList ids{"face_detection", "face_recognition", "face_quality", "landmark_106", "saliency",
                               "face_parsing",   "face_mesh",        "dinov2_scene", "eye_classifier"};
  return ids;
}

const QStringList& ModelIdRegistry::deferredIds() {
  static const QStringList ids{"ocr",           "chinese_ner",     "live_portrait", "portrait_generator", "skin_seg",
                               "flaw_detection", "flaw_inpainting", "rtmpose",       "fbbr",               "lama_inpaint"};
  return ids;
}

const QList<FeaturePack>& ModelIdRegistry::packs() {
  // The four lists together hold the ten deferred ids, each once: 1 + 2 + 6 + 1. An id in two
  // packs would be released with the first pack let go while the other still counts on it.
  static const QList<FeaturePack> packs{
      {"live_portrait", {"live_portrait"}},
      {"ocr", {"ocr", "chinese_ner"}},
      {"portrait_retouch", {"portrait_generator", "skin_seg", "flaw_detection", "flaw_inpainting", "rtmpose", "fbbr"}},
      {"inpaint", {"lama_inpaint"}},
  };
  return packs;
}

std::optional<FeaturePack> ModelIdRegistry::pack(const QString& name) {
  for (const FeaturePack& p : packs()) {
    if (p.name == name) return p;
  }
  return std::nullopt;
}

std::optional<QString> ModelIdRegistry::modelFileOf(const QString& modelId) {
  // Has 18 entries: the nine basic ids and the deferred ones but ocr.
  static const QHash<QString, QString> files{
      {"face_detection", "antelopev2/scrfd_10g_bnkps_fp16.onnx"},
      {"face_recognition", "antelopev2/glintr100_fp16.onnx"},
      {"face_quality", "antelopev2/face_qa_fp16.onnx"},
      {"landmark_106", "antelopev2/2d106det_fp16.onnx"},
      {"chinese_ner", "chinese_ner/model_quantized.onnx"},
      {"saliency", "u2net/u2net_human_seg_fp16.onnx"},
      {"portrait_generator", "apbn/generator.onnx"},
      {"skin_seg", "apbn/skin_segmentation.onnx"},
      {"face_parsing", "face_parsing/face_parser_fp16.onnx"},
      {"face_mesh", "mediapipe/face_landmarks_detector_fp16.onnx"},
      {"flaw_detection", "apbn/detection_unet_fp16.onnx"},
      {"flaw_inpainting", "apbn/inpainting_net.onnx"},
      {"rtmpose", "rtmpose/rtmpose_m_256x192_fp16.onnx"},
      {"fbbr", "fbbr/fbbr_flow_generator_gpu_fp16.onnx"},
      {"live_portrait", "live_portrait/appearance_feature_extractor.onnx"},
      {"dinov2_scene", "dinov2/dinov2_vits14_fp16.onnx"},
      {"eye_classifier", "eye_detection/eye_state_detection.qdq.U8S8.onnx"},
      {"lama_inpaint", "lama/lama_fourier_fp32.onnx"},
  };
  const auto it = files.find(modelId);
  if (it == files.end()) return std::nullopt;
  return it.value();
}

}  // namespace zv
