#pragma once

// The separable box mean on the GPU: box_blur_h then box_blur_v of the
// clarity set, as the colour pipe's blurs and noise reduction record them.

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.hpp"
#include "portrait_retouching/gpu/compute/command_encoder.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu::ops {

// Parameter block of box_blur_h and box_blur_v (uniform, std140).
struct BoxBlurParams {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t radius = 0;
  uint32_t _pad = 0;
};
static_assert(sizeof(BoxBlurParams) == 16);
static_assert(offsetof(BoxBlurParams, width) == 0 && offsetof(BoxBlurParams, height) == 4 &&
              offsetof(BoxBlurParams, radius) == 8 && offsetof(BoxBlurParams, _pad) == 12);

// Records a horizontal pass source -> scratch and a vertical pass scratch ->
// destination, both reading `parameters`, each dispatched as
// (min(workgroups, 65535), ceil(workgroups / 65535), 1). The caller holds the
// context lock, has checked that the clarity set is present, and submits.
void encode_box_blur_pair(GpuDevice& device, const ClarityPipelines& clarity, CommandEncoder& encoder,
                          const GpuBuffer& source, const GpuBuffer& destination, const GpuBuffer& scratch,
                          const GpuBuffer& parameters, uint32_t workgroups);

// Box mean of a width × height plane with radius `radius` on the GPU, under
// the fault guard. Errors: a shape error (empty, or length not width ×
// height), "获取 GPU 上下文锁失败", "GPU 未初始化", "clarity 不可用",
// "平面缓冲超过 GPU 存储限制", the plane read-back errors, "GPU panic: …".
// The caller runs the CPU box mean on any error.
Result<std::vector<float>> box_blur_plane_gpu(std::span<const float> plane, uint32_t width, uint32_t height,
                                              uint32_t radius);

}  // namespace zv::gpu::ops
