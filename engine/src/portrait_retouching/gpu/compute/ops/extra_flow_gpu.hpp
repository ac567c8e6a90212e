#pragma once

// The slimming flow of neck, arms, waist and legs on the GPU, outside the
// fused body chain: the pushes gathered into a flow (extra_flow_gather),
// then smoothed (flow_smooth), each with its own lock, upload and read-back.

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.hpp"
#include "portrait_retouching/body/extra_flow.hpp"

namespace zv::gpu::ops {

// width × height × 2 floats. `mask` is width × height values or empty for
// none. Errors: "获取 GPU 上下文锁失败", "GPU 未初始化",
// "extra_flow_gather 不可用", "flow/mask 超过 GPU 限制 (flow=<F>B,
// mask=<M>B, limit=<L>B)", the read-back errors and "GPU panic: …".
Result<std::vector<float>> extra_flow_gather_gpu(std::span<const fbbr::Center> centers, uint32_t width,
                                                 uint32_t height, std::span<const float> mask);

// The 3 × 3 smoothing of a width × height × 2 flow. Errors as above, with
// "flow_smooth 不可用" and "flow_smooth：光流超出 GPU 单缓冲限制".
Result<std::vector<float>> flow_smooth_gpu(std::span<const float> flow, uint32_t width, uint32_t height);

}  // namespace zv::gpu::ops
