/*
 * Judges the eyes of a photo's detected faces and folds the outcomes into one result. Models are
 * looked up in the registry on each call, and both eye models must be there before any face is
 * looked at. The two detect_image_eye_states overloads share one template, which makes at most one
 * salient-subject mask per photo and hands it to each face's check. The merge then keeps only
 * closed faces that were not marked as background.
 */
#include "eye_detection/image_eye_states.hpp"

#include <cmath>
#include <optional>

#include "common/inference/model_registry.hpp"
#include "eye_detection/eye_classifier.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/saliency.hpp"

namespace zv::eye_detection {

namespace {

// A missing handle, a handle of another kind and a handle without a slot all give nothing, so
// callers can dereference the slot of whatever they get.
std::optional<ModelHandle> slot_of_kind(std::string_view id, ModelKind kind) {
  auto h = model_registry::get_model_handle(id);
  if (!h || h->kind != kind || !h->slot) return std::nullopt;
  return h;
}

}  // namespace

float sanitize_closed_threshold(float threshold) {
  // Both comparisons are false for NaN, so it takes the default without a test of its own.
  return (threshold > 0.0f && threshold < 1.0f) ? threshold : kDefaultClosedThreshold;
}

Result<SlotPtr> face_detector() {
  const auto detector = slot_of_kind("face_detection", ModelKind::FaceDetection);
  if (!detector) return make_error("人脸检测模型未加载");
  return detector->slot;
}

Result<EyeStateModels> eye_state_models() {
  const auto eye = slot_of_kind(eye_classifier::kModelId, ModelKind::EyeClassifier);
  if (!eye) return make_error("闭眼检测模型未加载");
  const auto mesh = slot_of_kind("face_mesh", ModelKind::FaceMesh);
  if (!mesh) return make_error("FaceMesh模型未加载");
  return EyeStateModels{eye->slot, mesh->slot};
}

Result<std::vector<bridge::FaceDetection>> detect_photo_faces(SessionSlot& detector, const Rgb8Image& rgb) {
  return face_cluster::detection::detect_faces_in_shared_image(detector, rgb, rgb.width, rgb.height,
                                                               kFaceScoreThreshold);
}

bool saliency_allowed(uint32_t width, uint32_t height) {
  // The product is taken in 64 bits, since 70000 × 70000 = 4,900,000,000 does not fit in 32. The
  // limit itself is allowed: 6000 × 4000 is exactly 24,000,000.
  return uint64_t(width) * uint64_t(height) <= kSaliencyPixelLimit;
}

namespace {

// `photo` is the picture the salient-subject mask is made from.
template <typename Picture>
Result<FaceEyeImageStates> eye_states_of(const Picture& photo, const Rgb8Image& rgb,
                                         const std::vector<bridge::FaceDetection>& faces, float threshold) {
  const float t = sanitize_closed_threshold(threshold);
  auto models = eye_state_models();
  if (!models) return models.error();
  // Unlike the two eye models, this one is optional: without it no face is tested for being
  // background.
  const auto saliency = slot_of_kind(face_cluster::saliency::kModelId, ModelKind::Saliency);

  FaceEyeImageStates out;
  out.width = photo.width;
  out.height = photo.height;
  // The size is already set by now, so a photo without faces still reports its dimensions, and no
  // mask is computed for it.
  if (faces.empty()) return out;

  std::optional<face_cluster::saliency::GrayF32Image> mask;
  if (saliency && saliency_allowed(photo.width, photo.height)) {
    auto computed = face_cluster::saliency::compute_saliency_mask(*saliency->slot, photo);
    if (computed.ok()) mask = std::move(computed).value();  // a failed mask only drops the background test
  }
  // The view borrows the mask's pixels, so `mask` must live until the loop ends. Without a mask
  // the faces get a null pointer, not this empty view, because an empty mask would turn them all
  // into background.
  SaliencyMaskView view;
  if (mask) view = {mask->width, mask->height, mask->data.data()};

  out.faces.reserve(faces.size());
  for (size_t i = 0; i < faces.size(); ++i)
    out.faces.push_back(detect_face_eye_state(i, faces[i], rgb, nullptr, photo.width, photo.height,
                                              mask ? &view : nullptr, *models->eye, models->mesh.get(), t));
  out.face_count = int32_t(faces.size());
  return out;
}

}  // namespace

Result<FaceEyeImageStates> detect_image_eye_states(const DecodedImage& photo, const Rgb8Image& rgb,
                                                   const std::vector<bridge::FaceDetection>& faces, float threshold) {
  return eye_states_of(photo, rgb, faces, threshold);
}

Result<FaceEyeImageStates> detect_image_eye_states(const Rgb8Image& rgb, const std::vector<bridge::FaceDetection>& faces,
                                                   float threshold) {
  return eye_states_of(rgb, rgb, faces, threshold);
}

bridge::EyeStateResult merge_eye_state_results(FaceEyeImageStates states) {
  bridge::EyeStateResult r;
  for (auto& face : states.faces) {
    if (!face.counted || !face.closed) continue;
    r.hasClosedEyes = true;
    for (auto& region : face.regions) r.closedEyeRegions.push_back(region);
  }
  // The count covers all faces handed in, including those skipped above, so it can exceed the
  // number of faces that gave regions.
  r.faceCount = states.face_count;
  r.imageWidth = states.width;
  r.imageHeight = states.height;
  return r;
}

}  // namespace zv::eye_detection
