#pragma once

// How open one eye is: the eye_classifier model on a colour crop of a single
// eye, read as a two-way softmax (closed first, open second in the model's
// output). The session is lent by the caller; nothing is kept between calls.

#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"

namespace zv::eye_detection::eye_classifier {

inline constexpr const char* kModelId = "eye_classifier";
inline constexpr uint32_t kInputSide = 224;

struct EyeProbabilities {
  float open = 0;
  float closed = 0;
};

// The crop brought to 224 × 224: unchanged at that size, else bilinear with
// half-integer pixel centres, edges clamped, bytes rounded half away from 0.
// The crop must hold at least one pixel.
Rgb8Image resize_to_input(const Rgb8Image& crop);

// [1, 3, 224, 224] planar R, G, B of a 224 × 224 crop, each byte as
// (v / 255 − mean) / std with the ImageNet constants.
std::vector<float> eye_tensor(const Rgb8Image& crop224);

// Softmax of (closed, open) logits; a NaN closed logit takes the open one
// as the maximum.
EyeProbabilities softmax_pair(float closed_logit, float open_logit);

// Any crop of at least 1 × 1. Errors: "输入图像尺寸无效: {w}x{h}",
// "模型输出格式错误: len={n}" (fewer than two values), the guarded run's.
Result<EyeProbabilities> classify_eye(SessionSlot& session, const Rgb8Image& crop);

}  // namespace zv::eye_detection::eye_classifier
