#include "portrait_retouching/gpu/compute/ops/roi_post_pass.hpp"

namespace zv::gpu::ops {

namespace {

DispatchSize grid(uint32_t n) { return {std::min(n, kMaxWorkgroupsPerDimension), (n + 65534u) / 65535u, 1}; }

GpuBuffer params_buffer(GpuDevice& device, const RoiPostParams& params) {
  GpuBuffer buffer = device.create_buffer(BufferKind::Params, sizeof(RoiPostParams), "roi_eff");
  RoiPostParams block = params;
  block.mask_threshold = kRoiMaskThreshold;
  device.write_buffer(buffer, &block, sizeof block);
  return buffer;
}

}  // namespace

uint32_t roi_post_workgroups(uint32_t width, uint32_t height) {
  return uint32_t((uint64_t(width) * height + 255) / 256);
}

GpuBuffer encode_roi_pass(GpuDevice& device, CommandEncoder& encoder, const KernelPipeline& pipeline,
                          const GpuBuffer& image, const GpuBuffer& mask, const RoiPostParams& params, uint32_t n) {
  GpuBuffer uniform = params_buffer(device, params);
  encoder.dispatch(pipeline, device.create_bind_group(pipeline, {image, mask, uniform}), grid(n));
  return uniform;
}

GpuBuffer encode_sharpen_pass(GpuDevice& device, CommandEncoder& encoder, const KernelPipeline& pipeline,
                              const GpuBuffer& image, const GpuBuffer& mask, const GpuBuffer& scratch,
                              const RoiPostParams& params, uint32_t n) {
  GpuBuffer uniform = params_buffer(device, params);
  encoder.dispatch(pipeline, device.create_bind_group(pipeline, {image, mask, scratch, uniform}), grid(n));
  encoder.copy_buffer(scratch, image, uint64_t(params.width) * params.height * 12);
  return uniform;
}

std::vector<GpuBuffer> encode_eye_passes(GpuDevice& device, CommandEncoder& encoder, const TeethEyesPipelines& set,
                                         const GpuBuffer& image, const EyeMaskBuffers& masks,
                                         const GpuBuffer& scratch, RoiPostParams roi, float e) {
  std::vector<GpuBuffer> keep;
  const uint32_t n = roi_post_workgroups(roi.width, roi.height);
  const float white = 0.35f * e, iris = 0.5f * 0.35f * e, sharpen = (white + iris) * 0.5f * 0.2f;
  if (white > 0) {
    roi.degree = white;
    keep.push_back(encode_roi_pass(device, encoder, set.eye_white_pp, image, masks.white, roi, n));
  }
  if (iris > 0) {
    roi.degree = iris;
    keep.push_back(encode_roi_pass(device, encoder, set.eye_iris_pp, image, masks.iris, roi, n));
  }
  if (sharpen > 0) {
    roi.degree = sharpen;
    keep.push_back(encode_sharpen_pass(device, encoder, set.eye_sharpen_pp, image, masks.opening, scratch, roi, n));
  }
  return keep;
}

}  // namespace zv::gpu::ops
