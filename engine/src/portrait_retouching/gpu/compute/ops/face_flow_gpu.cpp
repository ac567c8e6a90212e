/*
 * Runs the two face-shape kernels, each as one dispatch that fills a dx and a dy plane for a
 * rectangular region. Both entries follow the same path: take the context lock, check pipeline,
 * size and input, upload the records and a parameter block, dispatch, then read both planes back
 * through read_planes. The lock is held from before the first device call until the second plane
 * has arrived. Failures come back as errors, which leaves the choice of a fallback to the caller.
 */
#include "portrait_retouching/gpu/compute/ops/face_flow_gpu.hpp"

#include <algorithm>
#include <string>

#include "portrait_retouching/gpu/compute/fault_guard.hpp"
#include "portrait_retouching/gpu/compute/ops/mask_upload.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/step_checks.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu::ops {
namespace {

// Two planes of one region: dx read back with the dispatch, dy after it.
Result<RegionPlanes> read_planes(GpuDevice& device, CommandEncoder&& encoder, const GpuBuffer& dx,
                                 const GpuBuffer& dy, uint64_t bytes, std::string_view staging_label) {
  // The first read-back consumes the encoder that holds the dispatch, so dy needs a new one. The
  // same dispatch writes both planes, so dx must be read first: read the other way round, dy would
  // be fetched before the kernel had run.
  auto first = read_back_f32(device, std::move(encoder), dx, bytes, ReadbackForm::Image, staging_label);
  if (!first) return first.error();
  auto second = read_back_f32(device, device.create_encoder(), dy, bytes, ReadbackForm::Image, staging_label);
  if (!second) return second.error();
  return RegionPlanes{std::move(*first), std::move(*second)};
}

}  // namespace

Result<RegionPlanes> push_point_gather_planes_gpu(std::span<const PushPointRecord> points,
                                                  std::span<const float> protect, const PushPointParams& params) {
  // Widened before multiplying, since 70000 × 70000 would wrap in 32 bits.
  const uint64_t count = uint64_t(params.roi_w) * params.roi_h;
  return run_gpu_guarded([&]() -> Result<RegionPlanes> {
    auto guard = lock_gpu_context();
    if (!guard) return guard.error();
    GpuContext& ctx = guard->context();
    if (!ctx.push_point) return unavailable_error("push_point_gather");
    const uint64_t plane_bytes = count * 4;
    // dx and dy are separate bindings, so the limit applies to one plane and not to their sum. A
    // 400 × 400 region needs 640000 bytes for each.
    if (auto size = check_storage_size(plane_bytes, ctx.max_storage_buffer_binding_size,
                                       "push_point 缓冲超过 GPU 限制");
        !size)
      return size.error();
    // An empty region succeeds with empty planes, even without points, because this comes before
    // the input check. band_stretch_planes_gpu reports an error instead.
    if (count == 0) return RegionPlanes{};
    if (points.empty() || (!protect.empty() && protect.size() != count))
      return make_error("push_point_gather: 输入长度不一致", "gpu_shape");
    auto geometry = dispatch_geometry(count);
    if (!geometry) return geometry.error();
    // The block is a copy whose counts and flags are set from the spans, so the values the caller
    // put in those fields are ignored and cannot disagree with the data uploaded.
    PushPointParams block = params;
    block.num_points = static_cast<uint32_t>(points.size());
    block.has_protect = protect.empty() ? 0 : 1;
    block.blur_kernel = 0;
    block._pad = 0;

    GpuDevice& device = ctx.device;
    GpuBuffer pts = device.create_buffer(BufferKind::Input, points.size_bytes(), "pp_pts");
    device.write_buffer(pts, points.data(), points.size_bytes());
    // The bind group needs a buffer in this slot even without a mask; has_protect in the block
    // tells the two cases apart.
    GpuBuffer mask = upload_mask_or_dummy(device, protect, "pp_mask", "pp_mask_dummy");
    GpuBuffer dx = device.create_buffer(BufferKind::Output, plane_bytes, "pp_dx");
    GpuBuffer dy = device.create_buffer(BufferKind::Output, plane_bytes, "pp_dy");
    GpuBuffer uniform = device.create_buffer(BufferKind::Params, sizeof block, "pp_params");
    device.write_buffer(uniform, &block, sizeof block);
    CommandEncoder encoder = device.create_encoder();
    // The buffers are listed in binding order, and dx and dy have the same type and size, so
    // swapping them would go unnoticed until the results were compared.
    BindGroup group = device.create_bind_group(*ctx.push_point, {pts, mask, dx, dy, uniform}, "pp_bg");
    encoder.dispatch(*ctx.push_point, group, *geometry);
    return read_planes(device, std::move(encoder), dx, dy, plane_bytes, "pp_staging");
  });
}

Result<RegionPlanes> band_stretch_planes_gpu(std::span<const BandRecord> bands, const BandStretchParams& params) {
  const uint64_t count = uint64_t(params.roi_w) * params.roi_h;
  return run_gpu_guarded([&]() -> Result<RegionPlanes> {
    auto guard = lock_gpu_context();
    if (!guard) return guard.error();
    GpuContext& ctx = guard->context();
    if (!ctx.band_stretch) return unavailable_error("band_stretch");
    const uint64_t plane_bytes = count * 4;
    if (auto size = check_storage_size(plane_bytes, ctx.max_storage_buffer_binding_size,
                                       "band_stretch 输出超过 GPU 限制");
        !size)
      return size.error();
    // Checked only after the lock and the pipeline, so a missing context is reported first even
    // for empty input.
    if (count == 0 || bands.empty()) return make_error("band_stretch: 输入为空", "gpu_shape");
    auto geometry = dispatch_geometry(count);
    if (!geometry) return geometry.error();
    BandStretchParams block = params;
    block.num_bands = static_cast<uint32_t>(bands.size());
    block._pad = 0;

    GpuDevice& device = ctx.device;
    GpuBuffer list = device.create_buffer(BufferKind::Input, bands.size_bytes(), "bs_bands");
    device.write_buffer(list, bands.data(), bands.size_bytes());
    GpuBuffer dx = device.create_buffer(BufferKind::Output, plane_bytes, "bs_dx");
    GpuBuffer dy = device.create_buffer(BufferKind::Output, plane_bytes, "bs_dy");
    GpuBuffer uniform = device.create_buffer(BufferKind::Params, sizeof block, "bs_params");
    device.write_buffer(uniform, &block, sizeof block);
    CommandEncoder encoder = device.create_encoder();
    BindGroup group = device.create_bind_group(*ctx.band_stretch, {list, dx, dy, uniform}, "bs_bg");
    encoder.dispatch(*ctx.band_stretch, group, *geometry);
    return read_planes(device, std::move(encoder), dx, dy, plane_bytes, "bs_staging");
  });
}

}  // namespace zv::gpu::ops
