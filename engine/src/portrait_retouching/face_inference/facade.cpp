/*
 * Aligns a face to a five-point template, labels the aligned crop with a model and stores the
 * resulting maps in the caller's face record, together with an affine that leads back to the
 * photo. Face and hair parsing share this path and one session slot; they differ in template and
 * in the classes they keep. The vector overloads loop over the single-face ones, where an outcome
 * shows only in the record and the log. Skin takes another route: the whole photo is resized, run
 * under the slot's lock and returned as a Result, so its caller must handle failure.
 */
#include "portrait_retouching/face_inference/facade.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "common/image/resample.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "face_cluster/landmark.hpp"
#include "portrait_retouching/face_inference/face_geometry.hpp"
#include "portrait_retouching/face_inference/face_parsing_helper.hpp"

namespace zv::facade {

namespace {

// Messages count faces from 1, so index 0 prints as "1".
std::string face_no(std::size_t i) { return std::to_string(i + 1); }

struct ParsedCrop {
  face_parsing_helper::FaceLabelMap labels;
  // Two rows of three: map point (u, v) lies at photo x = a[0]·u + a[1]·v + a[2] and y = a[3]·u +
  // a[4]·v + a[5].
  std::array<float, 6> to_image;  // map → image
};

Result<ParsedCrop> parse_aligned(const Rgb8Image& rgb, const affine_transform::FivePoints& five,
                                 const affine_transform::FivePoints& templ, SessionSlot& slot) {
  auto aligned = affine_transform::align_face_by_landmarks(rgb, five, templ, face_parsing_helper::kSide);
  // Must come before the inverse below: key points spread over some 10^8 pixels fail here, so
  // their collapsed matrix is never inverted.
  if (!aligned.ok()) return aligned.error();
  auto labels = face_parsing_helper::parse_face(slot, aligned->crop);
  if (!labels.ok()) return labels.error();
  return ParsedCrop{std::move(*labels), face_cluster::landmark::invert_affine_2x3(aligned->matrix)};
}

void parse_face_step(const Rgb8Image& rgb, bridge::FaceDetection& face, std::size_t i, SessionSlot& slot) {
  const auto five = face_inference::five_points_of(face);
  if (!five) {
    log::warn(kLogTarget, "人脸 " + face_no(i) + " 解析无结果");
    return;
  }
  auto parsed = parse_aligned(rgb, *five, kFaceParsingTemplate, slot);
  if (!parsed.ok()) {
    log::warn(kLogTarget, "人脸 " + face_no(i) + " 解析失败: " + parsed.message());
    return;
  }
  auto maps = face_parsing_helper::labels_to_class_maps(parsed->labels);
  if (maps.empty()) {
    log::warn(kLogTarget, "人脸 " + face_no(i) + " 解析无结果");
    return;
  }
  // The record is written only once everything has succeeded, so an early return above keeps
  // whatever it held.
  face.faceParsing = bridge::FaceParsingData{std::move(maps), {parsed->to_image.begin(), parsed->to_image.end()}};
  log::info(kLogTarget, "人脸 " + face_no(i) + " 解析完成");
}

void parse_hair_step(const Rgb8Image& rgb, bridge::FaceDetection& face, std::size_t i, SessionSlot& slot) {
  const auto five = face_inference::five_points_of(face);
  // Missing key points and a map without hair log the same info message, so the log alone can't
  // tell them apart.
  if (!five) {
    log::info(kLogTarget, "人脸 " + face_no(i) + " 无头发区域");
    return;
  }
  // A second warp and model run, not a reuse of the face's labels. The hair map therefore needs
  // its own affine; the one in faceParsing belongs to a different frame.
  auto parsed = parse_aligned(rgb, *five, kHairParsingTemplate, slot);
  if (!parsed.ok()) {
    log::warn(kLogTarget, "人脸 " + face_no(i) + " 头发解析失败: " + parsed.message());
    return;
  }
  auto hair = face_parsing_helper::labels_to_class_map(parsed->labels, face_parsing_helper::kHairClass);
  if (!hair) {
    log::info(kLogTarget, "人脸 " + face_no(i) + " 无头发区域");
    return;
  }
  bridge::FaceParsingData data;
  data.classMaps.emplace_back(face_parsing_helper::kHairClass, std::move(*hair));
  data.affine.assign(parsed->to_image.begin(), parsed->to_image.end());
  face.hairParsing = std::move(data);
  log::info(kLogTarget, "人脸 " + face_no(i) + " 头发解析完成");
}

}  // namespace

void attach_landmarks_106(const Rgb8Image& rgb, std::vector<bridge::FaceDetection>& faces) {
  for (std::size_t i = 0; i < faces.size(); ++i) attach_landmarks_106(rgb, faces[i], i);
}

void attach_landmarks_106(const Rgb8Image& rgb, bridge::FaceDetection& face, std::size_t i) {
  const auto handle = model_registry::get_model_handle(face_cluster::landmark::kModelId);
  // Leaves without logging, unlike a failed detection.
  if (!handle || handle->kind != ModelKind::Landmark106 || !handle->slot) return;
  auto points = face_cluster::landmark::detect_106_for_face(*handle, rgb, face);
  if (!points.ok()) {
    log::warn(kLogTarget, "人脸 " + face_no(i) + " 106 关键点检测失败: " + points.message());
    return;
  }
  if (!face.landmarks) return;
  // Replaces the dense points alone; the five key points that parsing aligns with stay as they
  // are.
  face.landmarks->densePoints = std::move(*points);
  log::info(kLogTarget, "人脸 " + face_no(i) + " 检测到 106 关键点");
}

void attach_face_and_hair_parsing(const Rgb8Image& rgb, std::vector<bridge::FaceDetection>& faces,
                                  SessionSlot& face_parsing, bool face, bool hair) {
  for (std::size_t i = 0; i < faces.size(); ++i) attach_face_and_hair_parsing(rgb, faces[i], i, face_parsing, face, hair);
}

void attach_face_and_hair_parsing(const Rgb8Image& rgb, bridge::FaceDetection& one, std::size_t i,
                                  SessionSlot& face_parsing, bool face, bool hair) {
  if (face) parse_face_step(rgb, one, i, face_parsing);
  // Runs even when the face step failed, since neither step reads the other's result.
  if (hair) parse_hair_step(rgb, one, i, face_parsing);
}

SkinInputSize skin_input_size(uint32_t width, uint32_t height) {
  const uint32_t longer = std::max(width, height);
  // Avoids dividing by zero; an empty photo gives 0 × 0. Otherwise 300 × 1200, for example, has
  // scale 800 / 1200 and becomes 200 × 800.
  if (longer == 0) return {};
  const float s = float(kSkinLongSide) / float(longer);
  return {face_inference::saturating_u32(float(width) * s), face_inference::saturating_u32(float(height) * s)};
}

Result<FloatTensor> skin_output_to_array(Ort::Value& value) {
  auto info = value.GetTensorTypeAndShapeInfo();
  FloatTensor t;
  t.shape = info.GetShape();
  const std::size_t count = info.GetElementCount();
  switch (info.GetElementType()) {
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT: {
      const float* p = value.GetTensorData<float>();
      // Copies the values, so the result doesn't depend on the tensor's buffer, which goes away
      // with the run's outputs.
      t.data.assign(p, p + count);
      break;
    }
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8: {
      const uint8_t* p = value.GetTensorData<uint8_t>();
      t.data.assign(p, p + count);
      break;
    }
    default:
      return make_error("皮肤分割输出类型不支持");
  }
  std::size_t expected = 1;
  bool valid = true;
  for (int64_t d : t.shape) {
    if (d < 0) valid = false;
    // A negative dimension counts as 0 here, which keeps it from wrapping to a huge size; the flag
    // still rejects the shape.
    expected *= std::size_t(d < 0 ? 0 : d);
  }
  if (!valid || expected != t.data.size()) {
    std::string shape = "[";
    for (std::size_t i = 0; i < t.shape.size(); ++i) shape += (i ? ", " : "") + std::to_string(t.shape[i]);
    return make_error("皮肤分割输出 shape 非法: " + std::to_string(t.data.size()) + " 个值无法组成形状 " + shape + "]");
  }
  float m = -std::numeric_limits<float>::infinity();
  for (float v : t.data)
    if (v > m) m = v;  // NaN never wins
  // The divisor is this output's own peak, not a fixed 255: with a peak of 200, a value of 100
  // becomes 0.5. A peak of 0.5 changes nothing, nor does an empty output, where m stays at minus
  // infinity.
  if (m > 1.0f)
    for (float& v : t.data) v /= m;
  return t;
}

Result<FloatTensor> segment_skin(const SlotPtr& skin_seg, const Rgb8Image& rgb) {
  const SkinInputSize size = skin_input_size(rgb.width, rgb.height);
  const Rgb8Image resized = image_utils::resize(rgb, size.width, size.height, image_utils::ResizeFilter::Triangle);
  if (!skin_seg) return make_error("皮肤分割模型未加载");
  // Bytes become floats without scaling, so the model receives 0 to 255.
  std::vector<float> input(resized.data.begin(), resized.data.end());
  // Height comes first and there is no batch dimension: a 400 × 300 photo is passed as {600, 800,
  // 3}.
  const std::vector<int64_t> shape{int64_t(size.height), int64_t(size.width), 3};
  auto guard = onnx_runtime::lock_session_slot(*skin_seg);
  try {
    auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    std::vector<Ort::Value> values;
    // The tensor wraps input's memory without copying it, so input must stay alive and keep its
    // size until the run is over.
    values.push_back(Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), shape.data(), shape.size()));
    auto out = guard.session().run(values);
    if (!out.ok()) return out.error();
    if (out->empty()) return make_error("皮肤分割输出类型不支持");
    return skin_output_to_array((*out)[0]);
  } catch (const Ort::Exception& e) {
    // Turns runtime exceptions from building the tensor or reading the output into the same error
    // form as a failed run.
    return make_error(e.what());
  }
}

}  // namespace zv::facade
