/*
 * Packs the size, the rectangle, the strength and the mask threshold into a fresh parameter
 * buffer, binds it after image and mask, and records one dispatch. Submission is left to the
 * caller, who gets the parameter buffer back.
 */
#include "portrait_retouching/gpu/compute/ops/roi_pass.hpp"

#include <algorithm>

namespace zv::gpu::ops {

GpuBuffer encode_roi_pass(GpuDevice& device, CommandEncoder& encoder, const KernelPipeline& pipeline,
                          const GpuBuffer& image, const GpuBuffer& mask, uint32_t width, uint32_t height,
                          const RoiBox& roi, float degree, uint32_t workgroups) {
  const RoiParams params{width, height, roi.x0, roi.y0, roi.x1, roi.y1, degree, kRoiMaskThreshold};
  GpuBuffer block = device.create_buffer(BufferKind::Params, sizeof params, "roi_eff");
  device.write_buffer(block, &params, sizeof params);
  BindGroup group = device.create_bind_group(pipeline, {image, mask, block});
  // For 70000 workgroups this is 65535 × 2 × 1; the sum is 64-bit so a large count cannot wrap.
  const DispatchSize size{std::min(workgroups, kMaxWorkgroupsPerDimension),
                          static_cast<uint32_t>((uint64_t(workgroups) + kMaxWorkgroupsPerDimension - 1) /
                                                kMaxWorkgroupsPerDimension),
                          1};
  encoder.dispatch(pipeline, group, size);
  return block;
}

}  // namespace zv::gpu::ops
