#pragma once

// Head pose and posed keypoints of the motion extractor's description of a
// face: pose predictions decoded to degrees, the rotation from three angles
// and the keypoint transform s × (kp · R + exp) + (tx, ty, 0).

#include <array>
#include <span>

#include "common/inference/onnx_session.hpp"
#include "common/result.hpp"

namespace zv::live_portrait {

inline constexpr std::size_t kPoseBins = 66;

// Applied to a keypoint as a row vector: p · R.
using Rotation3 = std::array<float, 9>;

// Degrees of a pose prediction: 66 bin scores (3-degree bins from −97.5)
// through a softmax and its expectation, or any other count's first value.
// Error (internal) for an empty prediction.
Result<float> headpose_degrees(std::span<const float> prediction);

// (Rz · Ry · Rx)ᵀ of angles in degrees.
Rotation3 rotation_matrix(float pitch, float yaw, float roll);

// Posed keypoints of kp [n, K, 3]: s × (kp · R + exp) + (tx, ty, 0) with R
// from the three predictions, s = scale[0], (tx, ty) = t[0..1]. The result
// has kp's shape. Errors (internal): kp not [n, K, 3] or its data shorter,
// exp smaller than kp, t under two or scale under one value, an empty
// prediction.
Result<FloatTensor> transform_keypoint(const FloatTensor& kp, std::span<const float> pitch,
                                       std::span<const float> yaw, std::span<const float> roll,
                                       std::span<const float> t, const FloatTensor& exp,
                                       std::span<const float> scale);

}  // namespace zv::live_portrait
