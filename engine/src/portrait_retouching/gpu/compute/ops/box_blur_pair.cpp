/*
 * Blurs a plane with a horizontal and a vertical pass that meet in a scratch buffer.
 * encode_box_blur_pair only records the two passes, so callers can put them into a larger encoder;
 * box_blur_plane_gpu wraps it with checks, upload and read-back for a single plane.
 */
#include "portrait_retouching/gpu/compute/ops/box_blur_pair.hpp"

#include <algorithm>

#include "portrait_retouching/gpu/compute/fault_guard.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/step_checks.hpp"

namespace zv::gpu::ops {

void encode_box_blur_pair(GpuDevice& device, const ClarityPipelines& clarity, CommandEncoder& encoder,
                          const GpuBuffer& source, const GpuBuffer& destination, const GpuBuffer& scratch,
                          const GpuBuffer& parameters, uint32_t workgroups) {
  // Scratch is the output of the first pass and the input of the second, so it must be a different
  // buffer from source and destination and as large as the plane.
  BindGroup a = device.create_bind_group(clarity.box_blur_h, {source, scratch, parameters});
  BindGroup b = device.create_bind_group(clarity.box_blur_v, {scratch, destination, parameters});
  // One dimension takes at most 65535 groups, so larger counts spill into y: 70000 groups become
  // 65535 x 2, which covers more than needed. The 64-bit sum keeps the rounding from wrapping.
  const DispatchSize size{std::min(workgroups, kMaxWorkgroupsPerDimension),
                          static_cast<uint32_t>((uint64_t(workgroups) + kMaxWorkgroupsPerDimension - 1) /
                                                kMaxWorkgroupsPerDimension),
                          1};
  encoder.dispatch(clarity.box_blur_h, a, size);
  encoder.dispatch(clarity.box_blur_v, b, size);
}

Result<std::vector<float>> box_blur_plane_gpu(std::span<const float> plane, uint32_t width, uint32_t height,
                                              uint32_t radius) {
  if (auto shape = check_plane_shape("box_blur_plane_gpu", plane.size(), width, height, 1); !shape)
    return shape.error();
  return run_gpu_guarded([&]() -> Result<std::vector<float>> {
    auto guard = lock_gpu_context();
    if (!guard) return guard.error();
    GpuContext& ctx = guard->context();
    if (!ctx.clarity) return unavailable_error("clarity");
    const uint64_t count = uint64_t(width) * height;
    const uint64_t bytes = count * 4;
    if (auto size = check_storage_size(bytes, ctx.max_storage_buffer_binding_size, "平面缓冲超过 GPU 存储限制");
        !size)
      return size.error();
    // Called only for its error: the dispatch size itself is worked out in encode_box_blur_pair
    // from the plain group count.
    auto geometry = dispatch_geometry(count);
    if (!geometry) return geometry.error();
    // Rounds up so that a partly filled last group still runs: 257 values need 2 groups of 256.
    const uint64_t groups = (count + kWorkgroupSize - 1) / kWorkgroupSize;

    GpuDevice& device = ctx.device;
    GpuBuffer source = device.create_buffer(BufferKind::Input, bytes, "blur_in");
    GpuBuffer scratch = device.create_buffer(BufferKind::Frame, bytes, "blur_scratch");
    GpuBuffer destination = device.create_buffer(BufferKind::Output, bytes, "blur_out");
    GpuBuffer params = device.create_buffer(BufferKind::Params, sizeof(BoxBlurParams), "blur_params");
    const BoxBlurParams p{width, height, radius, 0};
    device.write_buffer(source, plane);
    device.write_buffer(params, &p, sizeof p);

    CommandEncoder encoder = device.create_encoder();
    encode_box_blur_pair(device, *ctx.clarity, encoder, source, destination, scratch, params,
                         static_cast<uint32_t>(groups));
    return read_back_f32(device, std::move(encoder), destination, bytes, ReadbackForm::Plane, "read_f32_staging");
  });
}

}  // namespace zv::gpu::ops
