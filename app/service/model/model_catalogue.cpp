#include "service/model/model_catalogue.h"

#include "service/api/system_config_service.h"

namespace zv {

namespace {
const QString kModelSegment = QStringLiteral("/model/");
}

QStringList ModelGroup::addresses() const {
  QStringList out;
  out.reserve(files.size());
  for (const QString& file : files) out << Models::downloadAddress(subFolder + QLatin1Char('/') + file);
  return out;
}

ModelGroup Models::antelopeV2() {
  return {QStringLiteral("antelopev2"),
          {QStringLiteral("2d106det_fp16.onnx"), QStringLiteral("glintr100_fp16.onnx"),
           QStringLiteral("scrfd_10g_bnkps_fp16.onnx"), QStringLiteral("face_qa_fp16.onnx")}};
}

ModelGroup Models::apbn() {
  return {QStringLiteral("apbn"),
          {QStringLiteral("detection_unet_fp16.onnx"), QStringLiteral("inpainting_net.onnx"),
           QStringLiteral("generator.onnx"), QStringLiteral("skin_segmentation.onnx")}};
}

ModelGroup Models::faceParsing() { return {QStringLiteral("face_parsing"), {QStringLiteral("face_parser_fp16.onnx")}}; }

ModelGroup Models::mediapipe() {
  return {QStringLiteral("mediapipe"), {QStringLiteral("face_landmarks_detector_fp16.onnx")}};
}

ModelGroup Models::rtmpose() { return {QStringLiteral("rtmpose"), {QStringLiteral("rtmpose_m_256x192_fp16.onnx")}}; }

ModelGroup Models::fbbr() { return {QStringLiteral("fbbr"), {QStringLiteral("fbbr_flow_generator_gpu_fp16.onnx")}}; }

ModelGroup Models::livePortraitOnnx() {
  return {QStringLiteral("live_portrait"),
          {QStringLiteral("appearance_feature_extractor.onnx"), QStringLiteral("motion_extractor.onnx"),
           QStringLiteral("generator_fix_grid.onnx"), QStringLiteral("stitching.onnx"),
           QStringLiteral("stitching_eye.onnx"), QStringLiteral("stitching_lip.onnx"),
           QStringLiteral("landmark.onnx")}};
}

ModelGroup Models::paddleOcr() {
  return {QStringLiteral("paddle_ocr"),
          {QStringLiteral("ch_PP-OCRv5_det_server_infer.onnx"), QStringLiteral("ch_PP-OCRv5_det_mobile_infer.onnx"),
           QStringLiteral("ch_PP-OCRv5_rec_server_infer.onnx"), QStringLiteral("ch_PP-OCRv5_rec_mobile_infer.onnx"),
           QStringLiteral("ch_ppocr_mobile_v2.0_cls_infer.onnx")}};
}

ModelGroup Models::nerChinese() {
  return {QStringLiteral("chinese_ner"), {QStringLiteral("model_quantized.onnx"), QStringLiteral("tokenizer.json")}};
}

ModelGroup Models::u2net() { return {QStringLiteral("u2net"), {QStringLiteral("u2net_human_seg_fp16.onnx")}}; }

ModelGroup Models::dinov2Scene() { return {QStringLiteral("dinov2"), {QStringLiteral("dinov2_vits14_fp16.onnx")}}; }

ModelGroup Models::eyeDetection() {
  return {QStringLiteral("eye_detection"), {QStringLiteral("eye_state_detection.qdq.U8S8.onnx")}};
}

ModelGroup Models::lamaInpaint() { return {QStringLiteral("lama"), {QStringLiteral("lama_fourier_fp32.onnx")}}; }

ModelGroup Models::codeFormer() { return {QStringLiteral("codeformer"), {QStringLiteral("codeformer.onnx")}}; }

ModelGroup Models::realEsrGan() {
  return {QStringLiteral("real_esrgan"), {QStringLiteral("RealESRGAN_x2.onnx"), QStringLiteral("RealESRGAN_x4.onnx")}};
}

ModelGroup Models::birefnetPortrait() {
  return {QStringLiteral("birefnet_portrait"), {QStringLiteral("birefnet_portrait_fp16.onnx")}};
}

QList<ModelGroup> Models::startupGroups() {
  return {antelopeV2(), apbn(),       faceParsing(), mediapipe(),   rtmpose(),      fbbr(),       livePortraitOnnx(),
          paddleOcr(),  nerChinese(), u2net(),       dinov2Scene(), eyeDetection(), lamaInpaint()};
}

QString Models::downloadAddress(const QString& relativePath) {
  return MyStrings::dnHost() + kModelSegment + relativePath;
}

std::optional<QString> Models::relativePathOf(const QString& address) {
  const qsizetype at = address.indexOf(kModelSegment);
  if (at < 0) return std::nullopt;
  return address.mid(at + kModelSegment.size());
}

}  // namespace zv
