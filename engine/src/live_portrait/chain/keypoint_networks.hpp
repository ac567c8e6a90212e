#pragma once

// The small networks that correct driving keypoints: stitching (source and
// driving keypoints together) and eye and lip retargeting (source keypoints
// and opening ratios), with the steps that apply their outputs.

#include <array>
#include <span>
#include <vector>

#include "common/inference/onnx_session.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"

namespace zv::live_portrait {

// [1, n] first output of the stitching network; n is not checked here.
Result<FloatTensor> run_lp_stitching(SessionSlot& slot, const FloatTensor& kp_source, const FloatTensor& kp_driving);

// kp_driving moved by per-keypoint offsets and a common x, y shift; an
// output of another length than 3K + 2 is logged and leaves it unchanged.
FloatTensor apply_stitching(const FloatTensor& output, const FloatTensor& kp_driving);

// [1, 21, 3] corrections; the output length is checked after the guarded
// run ("眼/唇 stitching 输出维 {n} 期望 63", no provider switch).
Result<FloatTensor> retarget_eyes(SessionSlot& slot, const FloatTensor& kp_source, const std::array<float, 3>& ratios);
Result<FloatTensor> retarget_lip(SessionSlot& slot, const FloatTensor& kp_source, const std::array<float, 2>& ratios);

namespace retargeting {
Result<FloatTensor> delta_from_output(const std::vector<float>& values);
}

// kp_driving += delta × weight clamped to 0..1; a non-finite or non-positive
// weight leaves it unchanged.
void add_weighted_delta(FloatTensor& kp_driving, const FloatTensor& delta, float weight);

}  // namespace zv::live_portrait
