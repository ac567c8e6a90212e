#pragma once

// Stage B of the skin on the GPU: the working image converted to
// sRGB-encoded values, uploaded with the skin and body masks, and one pass
// of stage_b over every pixel. The result stays on the GPU for the caller
// to convert, read back or keep for the export chain's next kernels.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/gpu/compute/gpu_buffer.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"
#include "portrait_retouching/skin/skin_tone_unify.hpp"

namespace zv::gpu::ops {

// Parameter block of stage_b (uniform, std140, 64 bytes).
struct StageBParams {
  float brightness_degree = 0;
  float whitening_degree = 0;
  float temperature = 0;
  float tint = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t unify_enabled = 0;
  uint32_t use_face_ref = 0;
  float target_y = 0;
  float alpha = 0;
  float gamma = 0;
  float h_mean = 0;
  float median_y = 0;
  float unify_degree = 0;
  uint32_t _pad0 = 0;
  uint32_t _pad1 = 0;
};
static_assert(sizeof(StageBParams) == 64);
static_assert(offsetof(StageBParams, width) == 16 && offsetof(StageBParams, unify_enabled) == 24 &&
              offsetof(StageBParams, target_y) == 32 && offsetof(StageBParams, unify_degree) == 52 &&
              offsetof(StageBParams, _pad1) == 60);

// The block for one call; the unification fields are 0 without `unify`.
StageBParams stage_b_params(uint32_t width, uint32_t height, float brightness, float whitening, float temperature,
                            float tint, const std::optional<skin_adjustment::SkinUnifyParams>& unify);

// The stage B result on the GPU: "sb_out", width × height × 12 bytes of
// sRGB-encoded floats in 0..1. Dropping it releases the buffer.
struct GpuImageBuffer {
  GpuBuffer buffer;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t byte_length = 0;
};

// Runs stage_b on `context` (the caller holds the context lock and the fault
// guard) and submits without waiting. Checks come before any GPU work:
// "stage_b: 图像为空" (no pixels), "stage_b: 蒙版长度与图像不一致" (a mask
// that is not width × height), "stage_b 不可用", then the size of the image,
// the skin mask and the body mask against the storage limit, "缓冲 <bytes>
// 字节超过 GPU 上限 <limit> 字节" for the first that exceeds it.
Result<GpuImageBuffer> stage_b_gpu(GpuContext& context, const WorkingRgb& image, std::span<const float> skin_mask,
                                   std::span<const float> body_mask, float brightness, float whitening,
                                   float temperature, float tint,
                                   const std::optional<skin_adjustment::SkinUnifyParams>& unify);

// Stage B in bands of rows, each dispatched, read back and converted as
// the whole-image result would be: the working image stage_b_gpu's buffer
// reads back to (Srgb01), for images whose buffers exceed the storage limit.
// Bands hold as many rows as fit in the limit, or at most `max_rows` when
// that is not 0 (a test seam). Errors are stage_b_gpu's checks, with the
// size of one row's image buffer when not even that fits, and the
// read-back errors.
Result<WorkingRgb> stage_b_gpu_in_bands(GpuContext& context, const WorkingRgb& image, std::span<const float> skin_mask,
                                        std::span<const float> body_mask, float brightness, float whitening,
                                        float temperature, float tint,
                                        const std::optional<skin_adjustment::SkinUnifyParams>& unify,
                                        uint32_t max_rows = 0);

}  // namespace zv::gpu::ops
