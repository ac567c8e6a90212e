#pragma once

// Recording of one in-place ROI post-process kernel (teeth_whiten_pp,
// eye_white_pp or eye_iris_pp) over the resident linear ProPhoto image and
// a mask, into the caller's encoder.

#include <cstddef>
#include <cstdint>

#include "portrait_retouching/gpu/compute/command_encoder.hpp"
#include "portrait_retouching/gpu/compute/gpu_buffer.hpp"
#include "portrait_retouching/gpu/compute/gpu_device.hpp"
#include "portrait_retouching/gpu/compute/kernel_pipeline.hpp"

namespace zv::gpu::ops {

// Parameter block of the teeth and eye kernels (uniform, std140, 32 bytes).
// The ROI bounds are inclusive; mask values below mask_threshold are skipped.
struct RoiParams {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t roi_x0 = 0;
  uint32_t roi_y0 = 0;
  uint32_t roi_x1 = 0;
  uint32_t roi_y1 = 0;
  float degree = 0;  // `amount` in eye_sharpen_pp
  float mask_threshold = 0.01f;
};
static_assert(sizeof(RoiParams) == 32);
static_assert(offsetof(RoiParams, roi_x0) == 8 && offsetof(RoiParams, roi_y1) == 20 &&
              offsetof(RoiParams, degree) == 24 && offsetof(RoiParams, mask_threshold) == 28);

inline constexpr float kRoiMaskThreshold = 0.01f;

struct RoiBox {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
};

// Writes "roi_eff" (the block with threshold 0.01), binds (0 image, 1 mask,
// 2 "roi_eff") and records one dispatch of `workgroups` groups as
// (min(n, 65535), ceil(n / 65535), 1). Neither finishes nor submits; the
// caller keeps the returned buffer and the mask alive until it submits, and
// holds the context lock. The mask must hold width × height values (not
// checked here).
GpuBuffer encode_roi_pass(GpuDevice& device, CommandEncoder& encoder, const KernelPipeline& pipeline,
                          const GpuBuffer& image, const GpuBuffer& mask, uint32_t width, uint32_t height,
                          const RoiBox& roi, float degree, uint32_t workgroups);

}  // namespace zv::gpu::ops
