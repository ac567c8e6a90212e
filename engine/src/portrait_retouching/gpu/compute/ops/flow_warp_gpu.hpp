#pragma once

// Flow warps on the GPU: the kernel flow_warp moves sRGB-encoded pixels by a
// backward flow over a rectangle (ROI) and copies the pixels outside it.
// One-shot (upload, warp, read back) or on an image that stays on the GPU
// between warps and is read back once (the warp stage's export chain).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/gpu/compute/gpu_buffer.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu::ops {

// Parameter block of flow_warp (uniform, 32 bytes).
struct FlowWarpParams {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t roi_x = 0;
  uint32_t roi_y = 0;
  uint32_t roi_w = 0;
  uint32_t roi_h = 0;
  uint32_t _pad0 = 0;
  uint32_t _pad1 = 0;
};
static_assert(sizeof(FlowWarpParams) == 32 && offsetof(FlowWarpParams, roi_h) == 20);

// A rectangle of the image; its flow holds 2 × width × height floats, dx then
// dy per pixel, row-major.
struct FlowRoi {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Warps `roi` of `image` by `flow` and returns a new image. Takes the
// context lock and runs under the fault guard. Errors, before any GPU work:
// "flow_warp: 图像尺寸为 0 (…)", "flow_warp: 数据长度 … 不等于 …",
// "flow_warp: ROI 超出图像", "flow_warp: flow 长度不足";
// then "获取 GPU 上下文锁失败", "GPU 未初始化", "flow_warp 不可用",
// "像素与 flow 超过 GPU 限制 (pixels=…B, flow=…B, limit=…B)", the read-back
// errors and "GPU WorkingRgb 转换失败: …". An empty ROI copies the image.
Result<WorkingRgb> flow_warp_gpu(const WorkingRgb& image, std::span<const float> flow, FlowRoi roi);

// An image kept on the GPU as two frame buffers used in turn; the current
// one holds the whole image as sRGB-encoded floats. Buffers come from and go
// back to the context's pool under the pixel count.
struct GpuResidentImage {
  std::vector<GpuBuffer> spare;  // taken from the pool with A and B, unused
  std::optional<GpuBuffer> pooled_staging;
  GpuBuffer a;
  GpuBuffer b;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t pixel_count = 0;
  bool current_is_a = true;

  const GpuBuffer& current() const { return current_is_a ? a : b; }
  const GpuBuffer& scratch() const { return current_is_a ? b : a; }
};

// Under the lock: checks width × height × 12 against the storage limit
// ("像素缓冲超过 GPU 存储限制"), takes up to two pooled frame buffers,
// creates the missing ones and writes the image's sRGB 0..1 form into A.
// The image checks as in flow_warp_gpu.
Result<GpuResidentImage> upload_resident_image(const WorkingRgb& image);

// Queues the warp of the current buffer into the scratch buffer and makes
// the scratch buffer current; does not wait. Errors as flow_warp_gpu's
// checks, with "flow_warp 缓冲超过 GPU 限制" for the size. A failure leaves
// `image` as it was.
Status flow_warp_resident_gpu(GpuResidentImage& image, std::span<const float> flow, FlowRoi roi);

// Under the lock: reads the current buffer back through "pp_staging" and
// converts it; on success the buffers go back to the pool, on failure they
// are released.
Result<WorkingRgb> read_back_resident_image(GpuResidentImage&& image);

// Reads `byte_len` bytes of linear ProPhoto floats from `source` through
// "staging_pp". The caller holds the context lock. Errors: the read-back's,
// and "GPU WorkingRgb 转换失败: gpu_prophoto_f32 len mismatch".
Result<WorkingRgb> read_back_prophoto(GpuContext& context, const GpuBuffer& source, uint64_t byte_len,
                                      uint32_t width, uint32_t height);

}  // namespace zv::gpu::ops
