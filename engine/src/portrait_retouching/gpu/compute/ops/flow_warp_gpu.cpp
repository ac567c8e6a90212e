/*
 * Warps an image by a flow field on the GPU, in two ways. flow_warp_gpu uploads, warps and reads
 * back in one call. For several warps in a row, upload_resident_image places the pixels in one of
 * two equal buffers, each flow_warp_resident_gpu reads the current one, writes the other and swaps
 * them, and read_back_resident_image ends the chain and returns the buffers to the pool. Pixels
 * are sRGB-encoded floats on the device in both routes. Each of these entries takes the context
 * lock for itself, so it is not held between the steps of a chain.
 */
#include "portrait_retouching/gpu/compute/ops/flow_warp_gpu.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "portrait_retouching/gpu/compute/buffer_pool.hpp"
#include "portrait_retouching/gpu/compute/command_encoder.hpp"
#include "portrait_retouching/gpu/compute/fault_guard.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/step_checks.hpp"

namespace zv::gpu::ops {
namespace {

// Built out of line: GCC 12 misreads inlined concatenations in GPU steps as overreads.
[[gnu::noinline]] std::string too_large_text(uint64_t pixel_bytes, uint64_t flow_bytes, uint64_t limit) {
  return "像素与 flow 超过 GPU 限制 (pixels=" + std::to_string(pixel_bytes) + "B, flow=" +
         std::to_string(flow_bytes) + "B, limit=" + std::to_string(limit) + "B)";
}

// The kernel reads the flow at every ROI pixel and samples inside the
// image, so a ROI past the edge or a short flow would read past a buffer.
Status check_flow_input(uint64_t data_len, uint32_t width, uint32_t height, std::size_t flow_len, FlowRoi roi) {
  if (auto shape = check_plane_shape("flow_warp", data_len, width, height, 3); !shape) return shape;
  // Widened before adding: in 32 bits, x = 4294967295 with width 2 would wrap to 1 and pass.
  if (uint64_t(roi.x) + roi.width > width || uint64_t(roi.y) + roi.height > height)
    return make_error("flow_warp: ROI 超出图像", "gpu_shape");
  // Two floats for each ROI pixel, so a 10 × 4 ROI needs 80. A longer flow is accepted.
  if (flow_len < uint64_t(roi.width) * roi.height * 2) return make_error("flow_warp: flow 长度不足", "gpu_shape");
  return ok_status();
}

FlowWarpParams params_for(uint32_t width, uint32_t height, FlowRoi roi) {
  return FlowWarpParams{width, height, roi.x, roi.y, roi.width, roi.height, 0, 0};
}

// Storage buffers cannot be empty: an empty ROI still binds one float.
GpuBuffer upload_flow(GpuDevice& device, std::span<const float> flow, const char* label) {
  GpuBuffer buffer = device.create_buffer(BufferKind::Input, std::max<uint64_t>(flow.size_bytes(), 4), label);
  if (!flow.empty()) device.write_buffer(buffer, flow);
  return buffer;
}

}  // namespace

Result<WorkingRgb> flow_warp_gpu(const WorkingRgb& image, std::span<const float> flow, FlowRoi roi) {
  // Runs before the GPU is touched, so a bad shape gives the same error with or without a device.
  if (auto input = check_flow_input(image.data.size(), image.width, image.height, flow.size(), roi); !input)
    return input.error();
  return run_gpu_guarded([&]() -> Result<WorkingRgb> {
    // Comes before the lock, so callers need no setup step of their own before the first warp.
    init_gpu_context_slot();
    auto guard = lock_gpu_context();
    if (!guard) return guard.error();
    GpuContext& ctx = guard->context();
    if (!ctx.flow_warp) return unavailable_error("flow_warp");
    const uint64_t pixels = uint64_t(image.width) * image.height;
    // Three 4-byte floats make 12 bytes a pixel; a 4000 × 3000 image takes 144000000 bytes. The
    // limit applies to each buffer separately, and a size equal to it passes.
    const uint64_t pixel_bytes = pixels * 12, flow_bytes = uint64_t(flow.size()) * 4;
    const uint64_t limit = ctx.max_storage_buffer_binding_size;
    if (pixel_bytes > limit || flow_bytes > limit)
      return make_error(too_large_text(pixel_bytes, flow_bytes, limit), "gpu_size");
    // The dispatch covers the full image and not just the ROI, because the output is a new buffer
    // that is read back in full.
    auto geometry = dispatch_geometry(pixels);
    if (!geometry) return geometry.error();

    // The encoding must match the Srgb01 given to the read-back below, which turns the result into
    // working-space pixels again.
    const std::vector<float> encoded = working_rgb::to_srgb01_f32(image.data);
    const FlowWarpParams params = params_for(image.width, image.height, roi);
    GpuDevice& device = ctx.device;
    GpuBuffer in = device.create_buffer(BufferKind::Input, encoded.size() * 4, "fw_in");
    device.write_buffer(in, std::span<const float>(encoded));
    GpuBuffer flow_buffer = upload_flow(device, flow, "fw_flow");
    GpuBuffer out = device.create_buffer(BufferKind::Output, pixel_bytes, "fw_out");
    GpuBuffer block = device.create_buffer(BufferKind::Params, sizeof params, "fw_params");
    device.write_buffer(block, &params, sizeof params);
    BindGroup group = device.create_bind_group(*ctx.flow_warp, {in, flow_buffer, out, block}, "fw_bg");

    CommandEncoder encoder = device.create_encoder();
    encoder.dispatch(*ctx.flow_warp, group, *geometry);
    return read_back_working_rgb(device, std::move(encoder), out, pixel_bytes, image.width, image.height,
                                 ImageEncoding::Srgb01, "staging_linear");
  });
}

// Starts a resident chain. Buffers are taken from the pool by pixel count and only the missing
// ones are created, so repeated work on one image size can reuse them.
Result<GpuResidentImage> upload_resident_image(const WorkingRgb& image) {
  if (auto shape = check_plane_shape("flow_warp", image.data.size(), image.width, image.height, 3); !shape)
    return shape.error();
  return run_gpu_guarded([&]() -> Result<GpuResidentImage> {
    init_gpu_context_slot();
    auto guard = lock_gpu_context();
    if (!guard) return guard.error();
    GpuContext& ctx = guard->context();
    GpuResidentImage resident;
    resident.width = image.width;
    resident.height = image.height;
    resident.pixel_count = uint64_t(image.width) * image.height;
    const uint64_t bytes = frame_buffer_bytes(resident.pixel_count);
    if (bytes > ctx.max_storage_buffer_binding_size) return make_error("像素缓冲超过 GPU 存储限制", "gpu_size");

    PooledBuffers pooled = take_pooled_buffers(resident.pixel_count);
    resident.pooled_staging = std::move(pooled.staging);
    std::vector<GpuBuffer> frames;
    // The first two buffers of exactly the needed size become the frame pair. Others, whether of
    // another size or surplus, are kept as spares so that the read-back can return them to the
    // pool: three matching buffers give two frames and one spare.
    for (GpuBuffer& b : pooled.frame_buffers) {
      if (frames.size() < 2 && b.size() == bytes)
        frames.push_back(std::move(b));
      else
        resident.spare.push_back(std::move(b));
    }
    GpuDevice& device = ctx.device;
    while (frames.size() < 2) frames.push_back(device.create_buffer(BufferKind::Frame, bytes));
    // Only `a` receives the pixels. `b` may come from the pool with old contents and must not be
    // read before a warp has written it.
    resident.a = std::move(frames[0]);
    resident.b = std::move(frames[1]);
    const std::vector<float> encoded = working_rgb::to_srgb01_f32(image.data);
    device.write_buffer(resident.a, std::span<const float>(encoded));
    return resident;
  });
}

Status flow_warp_resident_gpu(GpuResidentImage& image, std::span<const float> flow, FlowRoi roi) {
  // No pixel data is at hand here, so the stored pixel count times 3 stands for the length. This
  // also catches a count that does not fit width × height.
  if (auto input = check_flow_input(image.pixel_count * 3, image.width, image.height, flow.size(), roi); !input)
    return input;
  const uint64_t pixel_bytes = image.pixel_count * 12;
  // Catches an image whose buffers have been moved away, for example one already handed to
  // read_back_resident_image.
  if (!image.a.valid() || !image.b.valid() || image.a.size() < pixel_bytes || image.b.size() < pixel_bytes)
    return make_error("flow_warp: 驻留图像缓冲无效", "gpu_shape");
  Status queued = run_gpu_guarded([&]() -> Status {
    init_gpu_context_slot();
    auto guard = lock_gpu_context();
    if (!guard) return guard.error();
    GpuContext& ctx = guard->context();
    if (!ctx.flow_warp) return unavailable_error("flow_warp");
    const uint64_t limit = ctx.max_storage_buffer_binding_size;
    if (pixel_bytes > limit || uint64_t(flow.size()) * 4 > limit)
      return make_error("flow_warp 缓冲超过 GPU 限制", "gpu_size");
    auto geometry = dispatch_geometry(image.pixel_count);
    if (!geometry) return geometry.error();

    const FlowWarpParams params = params_for(image.width, image.height, roi);
    GpuDevice& device = ctx.device;
    GpuBuffer flow_buffer = upload_flow(device, flow, "fw_flow_pp");
    GpuBuffer block = device.create_buffer(BufferKind::Params, sizeof params, "fw_params_pp");
    device.write_buffer(block, &params, sizeof params);
    // The current buffer is the source and the scratch one the target. They must differ, since the
    // kernel samples at displaced positions and would otherwise read pixels it had already
    // overwritten.
    BindGroup group =
        device.create_bind_group(*ctx.flow_warp, {image.current(), flow_buffer, image.scratch(), block}, "fw_bg_pp");
    CommandEncoder encoder = device.create_encoder();
    encoder.dispatch(*ctx.flow_warp, group, *geometry);
    // Submits without a read-back, so the pixels stay on the device between warps.
    device.submit(std::move(encoder));
    return ok_status();
  });
  // The swap happens only after a successful submit. After an error the current buffer is still
  // the unwarped image, so the caller can read it back or try again. Two successful warps go from
  // a to b and then back to a.
  if (queued) image.current_is_a = !image.current_is_a;
  return queued;
}

// Consumes the image whatever the outcome: the buffers move into `held` at once, so after an error
// there is nothing left to retry with.
Result<WorkingRgb> read_back_resident_image(GpuResidentImage&& image) {
  GpuResidentImage held = std::move(image);
  return run_gpu_guarded([&]() -> Result<WorkingRgb> {
    init_gpu_context_slot();
    auto guard = lock_gpu_context();
    if (!guard) return guard.error();
    GpuDevice& device = guard->context().device;
    const uint64_t bytes = held.pixel_count * 12;
    // The encoder holds no dispatch of its own, because the warps were submitted earlier.
    auto result = read_back_working_rgb(device, device.create_encoder(), held.current(), bytes, held.width,
                                        held.height, ImageEncoding::Srgb01, "pp_staging");
    // On an error the buffers are not put back into the pool; they are released with `held`.
    if (!result) return result;
    std::vector<GpuBuffer> frames = std::move(held.spare);
    frames.push_back(std::move(held.a));
    frames.push_back(std::move(held.b));
    // Stored under the same pixel count that upload_resident_image asks for, and only after the
    // read-back has finished with them.
    store_pooled_buffers(held.pixel_count, std::move(frames), std::move(held.pooled_staging));
    return result;
  });
}

// Takes no lock and has no fault guard, unlike the entries above, so the caller must already hold
// the context it passes in. The source is expected to hold linear ProPhoto values rather than
// sRGB-encoded ones.
Result<WorkingRgb> read_back_prophoto(GpuContext& context, const GpuBuffer& source, uint64_t byte_len,
                                      uint32_t width, uint32_t height) {
  GpuDevice& device = context.device;
  return read_back_working_rgb(device, device.create_encoder(), source, byte_len, width, height,
                               ImageEncoding::LinearProPhoto, "staging_pp");
}

}  // namespace zv::gpu::ops
