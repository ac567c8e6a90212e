/*
 * Turns a working image into sRGB-encoded floats on the CPU, uploads them with two per-pixel masks
 * and a parameter block, and runs one compute pass over them. Both public entry points share the
 * same input check and the same dispatch helper. One submits the whole image and leaves the result
 * on the GPU; the other walks over bands of rows, reading each back into a CPU image before
 * dispatching the next. Every failure is returned as an error value, and the input and size checks
 * run before the first buffer is created.
 */
#include "portrait_retouching/gpu/compute/ops/stage_b_gpu.hpp"

#include <string>
#include <vector>

#include "portrait_retouching/color_grading/white_balance.hpp"
#include "portrait_retouching/gpu/compute/command_encoder.hpp"
#include "portrait_retouching/gpu/compute/ops/row_bands.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/step_checks.hpp"

namespace zv::gpu::ops {
namespace {

// Built out of line: GCC 12 misreads inlined concatenations in GPU steps as overreads.
[[gnu::noinline]] std::string too_large_text(uint64_t bytes, uint64_t limit) {
  return "缓冲 " + std::to_string(bytes) + " 字节超过 GPU 上限 " + std::to_string(limit) + " 字节";
}

}  // namespace

StageBParams stage_b_params(uint32_t width, uint32_t height, float brightness, float whitening, float temperature,
                            float tint, const std::optional<skin_adjustment::SkinUnifyParams>& unify) {
  StageBParams p;
  p.brightness_degree = brightness;
  p.whitening_degree = whitening;
  p.temperature = temperature;
  p.tint = tint;
  p.width = width;
  p.height = height;
  // The flag is set in the same branch as the values, so unification with a target of 0 stays
  // distinct from no unification at all.
  if (unify) {
    p.unify_enabled = 1;
    p.use_face_ref = unify->use_face_ref ? 1 : 0;
    p.target_y = unify->target_y;
    p.alpha = unify->alpha;
    p.gamma = unify->gamma;
    p.h_mean = unify->h_mean;
    p.median_y = unify->median_y;
    p.unify_degree = unify->unify_degree;
  }
  return p;
}

namespace {

Status check_stage_b_inputs(const GpuContext& ctx, const WorkingRgb& image, std::span<const float> skin_mask,
                            std::span<const float> body_mask) {
  // Widening one factor first makes the product 64-bit; 65536 × 65536 would wrap to 0 in 32 bits.
  const uint64_t pixels = uint64_t(image.width) * image.height;
  // The zero test is needed on its own: a default image has 0 pixels and 0 floats, so the length
  // comparison alone would accept it. A data length that disagrees with the dimensions gets the
  // same message.
  if (pixels == 0 || image.data.size() != pixels * 3) return make_error("stage_b: 图像为空", "gpu_shape");
  // The kernel indexes both masks by pixel; a shorter one would be read past its end.
  if (skin_mask.size() != pixels || body_mask.size() != pixels)
    return make_error("stage_b: 蒙版长度与图像不一致", "gpu_shape");
  // Tested after the shapes, so a malformed call reports its shape even on a context without the
  // pipeline.
  if (!ctx.stage_b) return unavailable_error("stage_b");
  return ok_status();
}

// One dispatch over `rows` rows: sRGB-encoded pixels and their masks.
Result<GpuImageBuffer> dispatch_stage_b(GpuContext& ctx, std::span<const float> encoded, uint32_t width,
                                        uint32_t rows, std::span<const float> skin_mask,
                                        std::span<const float> body_mask, const StageBParams& params) {
  const uint64_t pixels = uint64_t(width) * rows;
  // Computed from this call's own rows, so in the banded path a band is judged by its size and not
  // by the image's.
  auto geometry = dispatch_geometry(pixels);
  if (!geometry) return geometry.error();
  const auto& wb = color_grading::white_balance_coefficients();
  GpuDevice& device = ctx.device;
  GpuBuffer in = device.create_buffer(BufferKind::Input, encoded.size_bytes(), "sb_in");
  GpuBuffer skin = device.create_buffer(BufferKind::Input, skin_mask.size_bytes(), "sb_skin");
  GpuBuffer body = device.create_buffer(BufferKind::Input, body_mask.size_bytes(), "sb_body");
  // Three 4-byte floats per pixel: a band of 13 × 3 pixels takes 468 bytes.
  GpuBuffer out = device.create_buffer(BufferKind::Output, pixels * 12, "sb_out");
  GpuBuffer block = device.create_buffer(BufferKind::Params, sizeof params, "sb_params");
  GpuBuffer coefficients = device.create_buffer(BufferKind::Input, wb.size() * 4, "sb_wb");
  device.write_buffer(in, encoded);
  device.write_buffer(skin, skin_mask);
  device.write_buffer(body, body_mask);
  device.write_buffer(block, &params, sizeof params);
  device.write_buffer(coefficients, std::span<const float>(wb));

  CommandEncoder encoder = device.create_encoder();
  BindGroup group = device.create_bind_group(*ctx.stage_b, {in, skin, body, out, block, coefficients}, "sb_bg");
  encoder.dispatch(*ctx.stage_b, group, *geometry);
  device.submit(std::move(encoder));
  return GpuImageBuffer{out, width, rows, pixels * 12};
}

}  // namespace

Result<GpuImageBuffer> stage_b_gpu(GpuContext& ctx, const WorkingRgb& image, std::span<const float> skin_mask,
                                   std::span<const float> body_mask, float brightness, float whitening,
                                   float temperature, float tint,
                                   const std::optional<skin_adjustment::SkinUnifyParams>& unify) {
  if (auto ok = check_stage_b_inputs(ctx, image, skin_mask, body_mask); !ok) return ok.error();
  const uint64_t pixels = uint64_t(image.width) * image.height;
  const uint64_t limit = ctx.max_storage_buffer_binding_size;
  // After the shape check the masks hold one float per pixel against the image's three, so the
  // image is the first to go over: 2 pixels under a limit of 23 report 24 bytes.
  for (uint64_t bytes : {pixels * 12, uint64_t(skin_mask.size()) * 4, uint64_t(body_mask.size()) * 4})
    if (auto size = check_storage_size(bytes, limit, too_large_text(bytes, limit)); !size) return size.error();
  // The dispatch helper repeats this test; having it here refuses an undispatchable size before
  // the whole image is converted.
  if (auto geometry = dispatch_geometry(pixels); !geometry) return geometry.error();
  const std::vector<float> encoded = working_rgb::to_srgb01_f32(image.data);
  return dispatch_stage_b(ctx, encoded, image.width, image.height, skin_mask, body_mask,
                          stage_b_params(image.width, image.height, brightness, whitening, temperature, tint, unify));
}

Result<WorkingRgb> stage_b_gpu_in_bands(GpuContext& ctx, const WorkingRgb& image, std::span<const float> skin_mask,
                                        std::span<const float> body_mask, float brightness, float whitening,
                                        float temperature, float tint,
                                        const std::optional<skin_adjustment::SkinUnifyParams>& unify,
                                        uint32_t max_rows) {
  if (auto ok = check_stage_b_inputs(ctx, image, skin_mask, body_mask); !ok) return ok.error();
  // The image row is the widest of the per-pixel buffers, a mask row being a third of it, so rows
  // that fit by this measure also fit as masks.
  const uint64_t limit = ctx.max_storage_buffer_binding_size, row_bytes = uint64_t(image.width) * 12;
  // The kernel reads nothing but the pixel's own values, so bands need no halo.
  const std::vector<RowBand> bands = plan_row_bands(image.height, rows_within(limit, row_bytes), 0, max_rows);
  // No bands means that not even one row fits: a width of 13 needs 156 bytes, which a limit of 155
  // refuses.
  if (bands.empty()) return make_error(too_large_text(row_bytes, limit), "gpu_size");
  const std::vector<float> encoded = working_rgb::to_srgb01_f32(image.data);
  const uint64_t row_values = uint64_t(image.width) * 3;
  // Allocated at full size so that each band is stored at its own rows; an error in a later band
  // drops the whole image, so no partly filled result is returned.
  WorkingRgb out{std::vector<float>(image.data.size()), image.width, image.height};
  for (const RowBand& band : bands) {
    auto part = dispatch_stage_b(
        ctx, band_rows_of(encoded, row_values, band.first, band.last), image.width, band.rows(),
        band_rows_of(skin_mask, image.width, band.first, band.last),
        band_rows_of(body_mask, image.width, band.first, band.last),
        stage_b_params(image.width, band.rows(), brightness, whitening, temperature, tint, unify));
    if (!part) return part.error();
    // Reading back inside the loop finishes one band before the next is dispatched, and the band's
    // output buffer is dropped at the end of the iteration.
    auto back = read_back_working_rgb(ctx.device, ctx.device.create_encoder(), part->buffer, part->byte_length,
                                      image.width, band.rows(), ImageEncoding::Srgb01, "sb_staging");
    if (!back) return back.error();
    store_band_rows(back->data, band, row_values, out.data);
  }
  return out;
}

}  // namespace zv::gpu::ops
