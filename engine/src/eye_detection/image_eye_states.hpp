#pragma once

// The eye states of the detected faces of one photo: the models checked,
// the threshold settled, background faces marked through the salient-subject
// mask when there is one, and each face judged in turn. Also the merge of
// the per-face outcomes into the photo's result.

#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "eye_detection/face_eye_state.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::eye_detection {

inline constexpr float kDefaultClosedThreshold = 0.9f;
inline constexpr float kFaceScoreThreshold = 0.5f;
inline constexpr uint64_t kSaliencyPixelLimit = 24'000'000;

struct FaceEyeImageStates {
  std::vector<FaceEyeState> faces;  // one per face handed in, input order
  int32_t face_count = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// t when 0 < t < 1, else 0.9 (NaN and infinities included).
float sanitize_closed_threshold(float threshold);

// Photos above 24,000,000 pixels get no salient-subject mask.
bool saliency_allowed(uint32_t width, uint32_t height);

// The registered face detector's slot, or "人脸检测模型未加载".
Result<SlotPtr> face_detector();

// The two models no eye check can do without, held for one call.
struct EyeStateModels {
  SlotPtr eye;
  SlotPtr mesh;
};

// "闭眼检测模型未加载" when the eye classifier is missing (or of another kind),
// then "FaceMesh模型未加载" for the face mesh.
Result<EyeStateModels> eye_state_models();

// Faces scoring above 0.5, in detector order.
Result<std::vector<bridge::FaceDetection>> detect_photo_faces(SessionSlot& detector, const Rgb8Image& rgb);

// `photo` and `rgb` are the same picture; `rgb` feeds the face checks.
// Errors: "闭眼检测模型未加载", "FaceMesh模型未加载" (checked before anything
// else, even without faces).
Result<FaceEyeImageStates> detect_image_eye_states(const DecodedImage& photo, const Rgb8Image& rgb,
                                                   const std::vector<bridge::FaceDetection>& faces, float threshold);
// The same for a photo that is 8-bit RGB itself (the same result as its
// DecodedImage with `rgb` would give).
Result<FaceEyeImageStates> detect_image_eye_states(const Rgb8Image& rgb, const std::vector<bridge::FaceDetection>& faces,
                                                   float threshold);

// Regions and the closed flag of the counted closed-eyed faces; the face
// count and size as handed in.
bridge::EyeStateResult merge_eye_state_results(FaceEyeImageStates states);

}  // namespace zv::eye_detection
