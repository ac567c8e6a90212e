#include "portrait_retouching/gpu/compute/ops/roi_post_pass.hpp"

#include <algorithm>
#include <string>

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

// The kernels index the mask from the rectangle's corner; a shorter buffer
// would be read past its end.
Status check_mask(const GpuBuffer& mask, const RoiPostParams& roi) {
  const uint64_t values = roi_mask_length(roi);
  if (mask.size() / 4 < values)
    return make_error("ROI 蒙版长度 " + std::to_string(mask.size() / 4) + " 少于矩形的 " + std::to_string(values),
                      "gpu_shape");
  return ok_status();
}

}  // namespace

uint32_t roi_post_workgroups(uint32_t width, uint32_t height) {
  return uint32_t((uint64_t(width) * height + 255) / 256);
}

uint64_t roi_mask_length(const RoiPostParams& r) {
  if (r.roi_x1 < r.roi_x0 || r.roi_y1 < r.roi_y0) return 0;
  return (uint64_t(r.roi_x1) - r.roi_x0 + 1) * (uint64_t(r.roi_y1) - r.roi_y0 + 1);
}

std::vector<float> cut_to_roi(std::span<const float> image_mask, const RoiPostParams& r) {
  std::vector<float> out(roi_mask_length(r));
  if (out.empty()) return out;
  const uint64_t cols = uint64_t(r.roi_x1) - r.roi_x0 + 1;
  for (uint64_t y = r.roi_y0; y <= r.roi_y1; ++y)
    for (uint64_t x = r.roi_x0; x <= r.roi_x1; ++x) {
      const uint64_t at = y * r.width + x;
      if (x < r.width && y < r.height && at < image_mask.size())
        out[(y - r.roi_y0) * cols + (x - r.roi_x0)] = image_mask[at];
    }
  return out;
}

Result<GpuBuffer> encode_roi_pass(GpuDevice& device, CommandEncoder& encoder, const KernelPipeline& pipeline,
                                  const GpuBuffer& image, const GpuBuffer& mask, const RoiPostParams& params,
                                  uint32_t n) {
  if (auto ok = check_mask(mask, params); !ok) return ok.error();
  GpuBuffer uniform = params_buffer(device, params);
  encoder.dispatch(pipeline, device.create_bind_group(pipeline, {image, mask, uniform}), grid(n));
  return uniform;
}

Result<GpuBuffer> encode_sharpen_pass(GpuDevice& device, CommandEncoder& encoder, const KernelPipeline& pipeline,
                                      const GpuBuffer& image, const GpuBuffer& mask, const GpuBuffer& scratch,
                                      const RoiPostParams& params, uint32_t n) {
  if (auto ok = check_mask(mask, params); !ok) return ok.error();
  GpuBuffer uniform = params_buffer(device, params);
  encoder.dispatch(pipeline, device.create_bind_group(pipeline, {image, mask, scratch, uniform}), grid(n));
  encoder.copy_buffer(scratch, image, uint64_t(params.width) * params.height * 12);
  return uniform;
}

Result<std::vector<GpuBuffer>> encode_eye_passes(GpuDevice& device, CommandEncoder& encoder,
                                                 const TeethEyesPipelines& set, const GpuBuffer& image,
                                                 const EyeMaskBuffers& masks, const GpuBuffer& scratch,
                                                 RoiPostParams roi, float e) {
  for (const GpuBuffer* m : {&masks.white, &masks.iris, &masks.opening})
    if (auto ok = check_mask(*m, roi); !ok) return ok.error();
  std::vector<GpuBuffer> keep;
  const uint32_t n = roi_post_workgroups(roi.width, roi.height);
  const float white = 0.35f * e, iris = 0.5f * 0.35f * e, sharpen = (white + iris) * 0.5f * 0.2f;
  if (white > 0) {
    roi.degree = white;
    keep.push_back(*encode_roi_pass(device, encoder, set.eye_white_pp, image, masks.white, roi, n));
  }
  if (iris > 0) {
    roi.degree = iris;
    keep.push_back(*encode_roi_pass(device, encoder, set.eye_iris_pp, image, masks.iris, roi, n));
  }
  if (sharpen > 0) {
    roi.degree = sharpen;
    keep.push_back(*encode_sharpen_pass(device, encoder, set.eye_sharpen_pp, image, masks.opening, scratch, roi, n));
  }
  return keep;
}

}  // namespace zv::gpu::ops
