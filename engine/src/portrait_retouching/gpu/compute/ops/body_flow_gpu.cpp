/*
 * Turns the model's flow into a whole-image flow, with the slimming flow added when there are push
 * centres. Input shapes are checked first, then the context lock, the needed pipelines and the
 * size limits, and only then are buffers created. All passes go into one encoder, which
 * read_back_f32 takes over to finish the work. Without centres the result is `ai`, straight from
 * the fused pass; with them it is `final_flow`, the sum of `ai` and the smoothed extra flow.
 */
#include "portrait_retouching/gpu/compute/ops/body_flow_gpu.hpp"

#include <chrono>
#include <string>

#include "common/log/log.hpp"
#include "portrait_retouching/gpu/compute/fault_guard.hpp"
#include "portrait_retouching/gpu/compute/ops/mask_upload.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/step_checks.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu::ops {
namespace {

constexpr const char* kTarget = "zorvik_ai_native::portrait_retouching::gpu::compute::ops::part_a";

using Clock = std::chrono::steady_clock;

// The cast drops fractions, so 1.9 ms prints as 1 and the logged parts can add up to less than the
// total.
std::string ms_between(Clock::time_point a, Clock::time_point b) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count());
}

// Rounds down to whole MiB: 134217728 bytes give 128MB, and so do 134217736, so a flow just over
// the limit can show the same number on both sides of the message.
std::string mib(uint64_t bytes) { return std::to_string(bytes >> 20) + "MB"; }

// Needs no context, so a bad shape is reported the same way whether or not a GPU is present.
Status check_inputs(std::span<const float> model_flow, const FusedBodyFlowParams& p, std::span<const float> mask,
                    bool with_centers) {
  if (model_flow.size() != kModelFlowValues)
    return make_error("body_flow_pipeline: 模型 flow 长度 " + std::to_string(model_flow.size()) + " 不等于 " +
                          std::to_string(kModelFlowValues),
                      "gpu_shape");
  if (p.roi_width == 0 || p.roi_height == 0 || p.paded_roi_w == 0 || p.paded_roi_h == 0)
    return make_error("body_flow_pipeline: 人体框为空", "gpu_shape");
  if (p.img_w == 0 || p.img_h == 0) return make_error("body_flow_pipeline: 图像尺寸为 0", "gpu_shape");
  // The mask is read only by the gather pass, so its length does not matter without centres. The
  // 64-bit product keeps large image sizes from wrapping.
  if (with_centers && !mask.empty() && mask.size() != uint64_t(p.img_w) * p.img_h)
    return make_error("body_flow_pipeline: 保护 mask 尺寸与图像不一致", "gpu_shape");
  return ok_status();
}

}  // namespace

Result<std::vector<float>> body_flow_chain_gpu(std::span<const float> model_flow, const FusedBodyFlowParams& params,
                                               std::span<const fbbr::Center> centers, std::span<const float> mask) {
  const bool with_centers = !centers.empty();
  if (auto checked = check_inputs(model_flow, params, mask, with_centers); !checked) return checked.error();
  const uint64_t pixels = uint64_t(params.img_w) * params.img_h;
  // Each pixel holds two floats, so 1000 x 500 pixels take 4,000,000 bytes.
  const uint64_t flow_bytes = pixels * 8;
  return run_gpu_guarded([&]() -> Result<std::vector<float>> {
    auto guard = lock_gpu_context();
    if (!guard) return guard.error();
    GpuContext& ctx = guard->context();
    if (!ctx.fused_body) return unavailable_error("fused_body_flow");
    // The limit applies to one binding, not to the sum of buffers. All the flow buffers have this
    // same size, so one comparison covers them.
    if (flow_bytes > ctx.max_storage_buffer_binding_size)
      return make_error("body_flow_pipeline: flow buffer " + mib(flow_bytes) + " > limit " +
                            mib(ctx.max_storage_buffer_binding_size),
                        "gpu_limit");
    // These three are required only with centres, so the plain body flow still works in a context
    // that lacks them.
    if (with_centers) {
      if (!ctx.extra_flow) return unavailable_error("extra_flow_gather");
      if (!ctx.flow_smooth) return unavailable_error("flow_smooth");
      if (!ctx.flow_add) return unavailable_error("flow_add");
    }
    auto pixel_groups = dispatch_geometry(pixels);
    if (!pixel_groups) return pixel_groups.error();
    // flow_add runs once per float and the other passes once per pixel, hence twice the count. At
    // 256 items per group, 640 x 480 needs 1200 groups for the pixel passes and 2400 for the
    // addition.
    auto value_groups = dispatch_geometry(pixels * 2);
    if (!value_groups) return value_groups.error();

    const auto start = Clock::now();
    GpuDevice& device = ctx.device;
    GpuBuffer src = device.create_buffer(BufferKind::Input, model_flow.size_bytes(), "bp_src");
    device.write_buffer(src, model_flow);
    GpuBuffer ai = device.create_buffer(BufferKind::Output, flow_bytes, "bp_ai");
    // These stay default-constructed without centres, so nothing outside the with_centers branches
    // may bind or read them.
    GpuBuffer extra, smooth, final_flow;
    if (with_centers) {
      extra = device.create_buffer(BufferKind::Output, flow_bytes, "bp_extra");
      smooth = device.create_buffer(BufferKind::Output, flow_bytes, "bp_smooth");
      final_flow = device.create_buffer(BufferKind::Output, flow_bytes, "bp_final");
    }
    // Created here rather than during the read-back, so that its cost counts as allocation time in
    // the log line.
    GpuBuffer staging = device.create_buffer(BufferKind::Staging, flow_bytes, "bp_staging");
    const auto allocated = Clock::now();

    // The image is processed as a single tile, so the tile fields the caller passed are
    // overwritten: start at row 0, cover img_h rows.
    FusedBodyFlowParams fused = params;
    fused.tile_y_start = 0;
    fused.tile_rows = params.img_h;
    GpuBuffer fp = device.create_buffer(BufferKind::Params, sizeof fused, "bp_fp");
    device.write_buffer(fp, &fused, sizeof fused);
    CommandEncoder encoder = device.create_encoder();
    // The buffers are listed in binding order: model flow in, image flow out, parameters last.
    encoder.dispatch(*ctx.fused_body, device.create_bind_group(*ctx.fused_body, {src, ai, fp}, "bp_fused_bg"),
                     *pixel_groups);
    if (with_centers) {
      GpuBuffer list = device.create_buffer(BufferKind::Input, centers.size_bytes(), "bp_centers");
      device.write_buffer(list, centers.data(), centers.size_bytes());
      // The gather pass has a mask slot that must be bound even when there is no mask; has_mask =
      // 0 in its parameters then marks the buffer as a placeholder.
      GpuBuffer face_mask = upload_mask_or_dummy(device, mask, "bp_mask", "bp_mask_dummy");
      const ExtraFlowGatherParams gather{params.img_w, params.img_h, uint32_t(centers.size()), mask.empty() ? 0u : 1u};
      GpuBuffer efp = device.create_buffer(BufferKind::Params, sizeof gather, "bp_efp");
      device.write_buffer(efp, &gather, sizeof gather);
      const FlowSmoothParams smoothing{params.img_w, params.img_h};
      GpuBuffer fsp = device.create_buffer(BufferKind::Params, sizeof smoothing, "bp_fsp");
      device.write_buffer(fsp, &smoothing, sizeof smoothing);
      // The total counts floats, not pixels, and so has to agree with value_groups.
      const FlowAddParams adding{uint32_t(pixels * 2), 0, 0, 0};
      GpuBuffer fap = device.create_buffer(BufferKind::Params, sizeof adding, "bp_fap");
      device.write_buffer(fap, &adding, sizeof adding);
      // The order of the three passes matters: each reads what the one before it wrote, from extra
      // to smooth to final_flow.
      encoder.dispatch(*ctx.extra_flow,
                       device.create_bind_group(*ctx.extra_flow, {list, face_mask, extra, efp}, "bp_gather_bg"),
                       *pixel_groups);
      encoder.dispatch(*ctx.flow_smooth,
                       device.create_bind_group(*ctx.flow_smooth, {extra, smooth, fsp}, "bp_smooth_bg"),
                       *pixel_groups);
      // The sum goes to a buffer of its own, so both inputs are only read; `ai` comes from the
      // fused pass recorded first.
      encoder.dispatch(*ctx.flow_add,
                       device.create_bind_group(*ctx.flow_add, {ai, smooth, final_flow, fap}, "bp_add_bg"),
                       *value_groups);
    }
    const auto encoded = Clock::now();
    // The recorded work is handed over here, so the "poll" time covers the GPU passes as well as
    // the copy back. A failure returns before the timing line is logged.
    auto flow = read_back_f32(device, std::move(encoder), with_centers ? final_flow : ai, flow_bytes,
                              ReadbackForm::Image, "bp_staging", std::move(staging));
    if (!flow) return flow.error();
    const auto done = Clock::now();
    ZV_LOG_INFO(kTarget, "[body_flow_pipeline] alloc=" + ms_between(start, allocated) + "ms, encode=" +
                             ms_between(allocated, encoded) + "ms, poll=" + ms_between(encoded, done) +
                             "ms, total=" + ms_between(start, done) + "ms");
    return flow;
  });
}

}  // namespace zv::gpu::ops
