#pragma once

// Body keypoints from the `rtmpose` model: the photo letterboxed into the
// model's input, and the two SimCC outputs (one row of bins per keypoint
// along x and along y, two bins per input pixel) decoded to image pixels.

#include <cstddef>
#include <cstdint>
#include <utility>

#include <onnxruntime_cxx_api.h>

#include "common/image/decoded_image.hpp"
#include "common/inference/model_handle.hpp"
#include "common/inference/onnx_session.hpp"
#include "common/result.hpp"
#include "portrait_retouching/face_inference/precompute_inputs.hpp"

namespace zv::rtmpose_detector {

using face_inference::BodyPose;

inline constexpr std::size_t kKeypoints = 17;

struct Letterbox {
  FloatTensor input;  // [1, 3, input_height, input_width], normalised R, G, B planes
  float scale = 1.0f;
  uint32_t pad_x = 0, pad_y = 0;
};

Letterbox preprocess(const Rgb8Image& image, uint32_t input_width, uint32_t input_height);

// An owned copy of one model output; refuses anything but f32 data whose
// element count matches its shape.
Result<FloatTensor> output_to_array(const Ort::Value& output);

// (index of the first maximum of row [0, k, ·], that maximum); NaN bins are
// never taken. The caller checks that k is a row of a [1, K, bins] array.
std::pair<std::size_t, float> simcc_argmax(const FloatTensor& array, std::size_t k);

// Refuses outputs that are not [1, K ≥ 17, bins ≥ 1].
Result<BodyPose> decode_keypoints(const FloatTensor& horizontal, const FloatTensor& vertical, float scale,
                                  uint32_t pad_x, uint32_t pad_y);

// Letterbox, model run through the model's slot, decoding.
Result<BodyPose> detect_keypoints(const ModelHandle& rtmpose, const Rgb8Image& rgb);

}  // namespace zv::rtmpose_detector
