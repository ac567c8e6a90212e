/*
 * Runs two separate compute jobs that each return a flow field of two floats per pixel: one builds
 * it from a list of centres and an optional mask, the other filters an existing field. Both take
 * the shared context under a guard, check pipeline, buffer limit and dispatch size, then fill
 * buffers, record one dispatch and read the result back. The checks come before the first buffer
 * is created, so a refused job allocates nothing.
 */
#include "portrait_retouching/gpu/compute/ops/extra_flow_gpu.hpp"

#include <string>

#include "portrait_retouching/gpu/compute/fault_guard.hpp"
#include "portrait_retouching/gpu/compute/ops/body_flow_gpu.hpp"
#include "portrait_retouching/gpu/compute/ops/mask_upload.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/step_checks.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu::ops {

Result<std::vector<float>> extra_flow_gather_gpu(std::span<const fbbr::Center> centers, uint32_t width,
                                                 uint32_t height, std::span<const float> mask) {
  // Widened before multiplying: 65536 × 65536 would wrap to 0 in 32 bits.
  const uint64_t pixels = uint64_t(width) * height;
  return run_gpu_guarded([&]() -> Result<std::vector<float>> {
    auto guard = lock_gpu_context();
    // The guard lives until the lambda returns, so `ctx` is used under it right through the
    // read-back.
    if (!guard) return guard.error();
    GpuContext& ctx = guard->context();
    if (!ctx.extra_flow) return unavailable_error("extra_flow_gather");
    // A 4000×3000 frame needs 96,000,000 bytes of flow and 48,000,000 of mask. The mask size is
    // counted even when no mask is given, but the flow, twice as large, decides the test.
    const uint64_t flow_bytes = pixels * 8, mask_bytes = pixels * 4;
    const uint64_t limit = ctx.max_storage_buffer_binding_size;
    if (flow_bytes > limit || mask_bytes > limit)
      return make_error("flow/mask 超过 GPU 限制 (flow=" + std::to_string(flow_bytes) + "B, mask=" +
                            std::to_string(mask_bytes) + "B, limit=" + std::to_string(limit) + "B)",
                        "gpu_limit");
    auto groups = dispatch_geometry(pixels);
    if (!groups) return groups.error();

    GpuDevice& device = ctx.device;
    GpuBuffer list = device.create_buffer(BufferKind::Input, centers.size_bytes(), "ef_centers");
    device.write_buffer(list, centers.data(), centers.size_bytes());
    // The bind group takes four buffers with or without a mask, so a dummy fills the slot and the
    // last parameter, 0 or 1, tells the kernel which it got.
    GpuBuffer face_mask = upload_mask_or_dummy(device, mask, "ef_mask", "ef_mask_dummy");
    GpuBuffer out = device.create_buffer(BufferKind::Output, flow_bytes, "ef_out");
    const ExtraFlowGatherParams params{width, height, uint32_t(centers.size()), mask.empty() ? 0u : 1u};
    GpuBuffer block = device.create_buffer(BufferKind::Params, sizeof params, "ef_params");
    device.write_buffer(block, &params, sizeof params);
    CommandEncoder encoder = device.create_encoder();
    encoder.dispatch(*ctx.extra_flow, device.create_bind_group(*ctx.extra_flow, {list, face_mask, out, block}, "ef_bg"),
                     *groups);
    return read_back_f32(device, std::move(encoder), out, flow_bytes, ReadbackForm::Image, "ef_staging");
  });
}

Result<std::vector<float>> flow_smooth_gpu(std::span<const float> flow, uint32_t width, uint32_t height) {
  const uint64_t pixels = uint64_t(width) * height;
  return run_gpu_guarded([&]() -> Result<std::vector<float>> {
    auto guard = lock_gpu_context();
    if (!guard) return guard.error();
    GpuContext& ctx = guard->context();
    if (!ctx.flow_smooth) return unavailable_error("flow_smooth");
    const uint64_t flow_bytes = pixels * 8;
    // One test covers both buffers, since input and output have the same size; a size equal to the
    // limit passes.
    if (flow_bytes > ctx.max_storage_buffer_binding_size)
      return make_error("flow_smooth：光流超出 GPU 单缓冲限制", "gpu_limit");
    auto groups = dispatch_geometry(pixels);
    if (!groups) return groups.error();

    GpuDevice& device = ctx.device;
    GpuBuffer in = device.create_buffer(BufferKind::Input, flow_bytes, "fs_in");
    // The buffer is sized from width and height, so `flow` has to hold two floats per pixel:
    // 614,400 floats for 640×480.
    device.write_buffer(in, flow);
    GpuBuffer out = device.create_buffer(BufferKind::Output, flow_bytes, "fs_out");
    const FlowSmoothParams params{width, height};
    GpuBuffer block = device.create_buffer(BufferKind::Params, sizeof params, "fs_params");
    device.write_buffer(block, &params, sizeof params);
    CommandEncoder encoder = device.create_encoder();
    encoder.dispatch(*ctx.flow_smooth, device.create_bind_group(*ctx.flow_smooth, {in, out, block}, "fs_bg"),
                     *groups);
    return read_back_f32(device, std::move(encoder), out, flow_bytes, ReadbackForm::Image, "fs_staging");
  });
}

}  // namespace zv::gpu::ops
