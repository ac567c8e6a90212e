#pragma once

// The face-side steps of the session precompute: 106 landmarks, face and hair
// parsing stored into the caller's face records, and the whole-photo skin
// probability map. Per-face failures are logged and leave that face's field
// as it was; none of these fails as a whole except the skin map.

#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/onnx_session.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"
#include "utils/affine_transform.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::facade {

inline constexpr const char* kLogTarget = "zorvik_ai_native::portrait_retouching::facade";

// Five-point targets in the 512 × 512 parsing frame (left eye, right eye,
// nose, left and right mouth corner). The hair frame draws the face at about
// 0.6 of the size, a little higher, so the hair fits around it.
inline constexpr affine_transform::FivePoints kFaceParsingTemplate = {{{192.98138f, 239.94708f},
                                                                       {318.90277f, 240.19360f},
                                                                       {256.63416f, 314.01935f},
                                                                       {201.26117f, 371.41043f},
                                                                       {313.08905f, 371.15118f}}};
inline constexpr affine_transform::FivePoints kHairParsingTemplate = {{{218.18883f, 250.96825f},
                                                                       {293.74167f, 251.11617f},
                                                                       {256.38049f, 295.41162f},
                                                                       {223.15670f, 329.84625f},
                                                                       {290.25342f, 329.69070f}}};
inline constexpr uint32_t kSkinLongSide = 800;

// Replaces each face's dense points with its 106 landmarks (landmark_106
// from the registry; nothing happens when it is not loaded).
void attach_landmarks_106(const Rgb8Image& rgb, std::vector<bridge::FaceDetection>& faces);
// The same for one face, the i-th (from 0) in the messages.
void attach_landmarks_106(const Rgb8Image& rgb, bridge::FaceDetection& face, std::size_t i);

// One pass over the faces: face parsing (when `face`) then hair parsing
// (when `hair`) of each face with the face_parsing session.
void attach_face_and_hair_parsing(const Rgb8Image& rgb, std::vector<bridge::FaceDetection>& faces,
                                  SessionSlot& face_parsing, bool face, bool hair);
// The same for one face, the i-th (from 0) in the messages.
void attach_face_and_hair_parsing(const Rgb8Image& rgb, bridge::FaceDetection& one, std::size_t i,
                                  SessionSlot& face_parsing, bool face, bool hair);

// The skin input size: the longer side scaled to 800 (up or down).
struct SkinInputSize {
  uint32_t width = 0, height = 0;
};
SkinInputSize skin_input_size(uint32_t width, uint32_t height);

// Skin probabilities in the model's output shape at the 800-pixel input,
// divided by their largest value when that exceeds 1. Runs on the locked
// slot, without provider fallback. Errors: "皮肤分割模型未加载",
// "皮肤分割输出类型不支持", "皮肤分割输出 shape 非法: …" and the run's.
Result<FloatTensor> segment_skin(const SlotPtr& skin_seg, const Rgb8Image& rgb);

// The output value as an array: f32 as is, u8 converted, values scaled.
Result<FloatTensor> skin_output_to_array(Ort::Value& value);

}  // namespace zv::facade
