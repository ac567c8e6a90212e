#pragma once

// The stage B result (sRGB-encoded floats) turned into linear ProPhoto on
// the GPU, so it can stay there for the next kernels or come back already
// in the working space.

#include <cstdint>

#include "common/result.hpp"
#include "portrait_retouching/gpu/compute/gpu_buffer.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu::ops {

// Parameter block (uniform, std140, 64 bytes): the size and the rows of the
// linear-sRGB-to-working matrix.
struct Srgb01ToProPhotoParams {
  uint32_t width = 0, height = 0, _pad0 = 0, _pad1 = 0;
  float rows[3][4] = {};
};
static_assert(sizeof(Srgb01ToProPhotoParams) == 64);

Srgb01ToProPhotoParams srgb01_to_prophoto_params(uint32_t width, uint32_t height);

// Records and submits the conversion of `encoded` (width × height × 3
// floats) into a new Frame buffer, without waiting. The caller holds the
// context lock. Errors: "srgb01_to_prophoto 不可用", a frame over the
// storage limit.
Result<GpuBuffer> srgb01_to_prophoto_gpu(GpuContext& context, const GpuBuffer& encoded, uint32_t width,
                                         uint32_t height);

}  // namespace zv::gpu::ops
