#pragma once

// The full-image body flow on the GPU: the body model's flow through the
// fused chain, plus the slimming flow when asked for. Nothing comes back
// when the GPU or any step of it fails; the caller then builds the same
// flow on the CPU (ai_body_flow_cpu).

#include <optional>
#include <vector>

#include "portrait_retouching/body/ai_body_flow.hpp"
#include "portrait_retouching/gpu/compute/ops/body_flow_gpu.hpp"

namespace zv::fbbr {

// The fused kernel's block for this model result and strength.
gpu::ops::FusedBodyFlowParams fused_body_flow_params(const FbbrFlowResult& model, float strength);

// The chain's result or its error, without logging.
Result<std::vector<float>> body_flow_chain(const FbbrFlowResult& model, const BodyPose& pose, float strength,
                                           const SlimmingStrengths& slimming, const FloatMask* face_mask,
                                           bool extra);

// Logs "[fbbr] GPU 链式管线完成: <W>×<H>, extra=<bool>" on success and
// "[fbbr] GPU 链式管线失败: <error>" (warning) on failure.
std::optional<std::vector<float>> body_flow_pipeline(const FbbrFlowResult& model, const BodyPose& pose,
                                                     float strength, const SlimmingStrengths& slimming,
                                                     const FloatMask* face_mask, bool extra);

}  // namespace zv::fbbr
