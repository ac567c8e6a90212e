/*
 * Converts a buffer of encoded pixels to the working space with one compute dispatch. Kernel
 * availability, output size and dispatch geometry are checked before anything is allocated, so an
 * error leaves no work behind; then the matrix block is uploaded and the pass submitted.
 */
#include "portrait_retouching/gpu/compute/ops/srgb01_to_prophoto_gpu.hpp"

#include "common/image/working_rgb_kernels.hpp"
#include "portrait_retouching/gpu/compute/command_encoder.hpp"
#include "portrait_retouching/gpu/compute/step_checks.hpp"

namespace zv::gpu::ops {

Srgb01ToProPhotoParams srgb01_to_prophoto_params(uint32_t width, uint32_t height) {
  Srgb01ToProPhotoParams p;
  p.width = width;
  p.height = height;
  const auto& m = working_rgb::linear_srgb_to_working();
  // The nine matrix values are stored row by row, so row 1, column 2 is m[5]. The fourth float of
  // each row stays 0 and pads it to 16 bytes.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) p.rows[r][c] = m[r * 3 + c];
  return p;
}

Result<GpuBuffer> srgb01_to_prophoto_gpu(GpuContext& ctx, const GpuBuffer& encoded, uint32_t width, uint32_t height) {
  if (!ctx.srgb01_pp) return unavailable_error("srgb01_to_prophoto");
  const uint64_t pixels = uint64_t(width) * height;
  // Three 4-byte floats a pixel: 6000 × 4000 pixels need 288000000 bytes.
  const uint64_t bytes = pixels * 12;
  if (auto size = check_storage_size(bytes, ctx.max_storage_buffer_binding_size, "像素缓冲超过 GPU 存储限制"); !size)
    return size.error();
  auto geometry = dispatch_geometry(pixels);
  if (!geometry) return geometry.error();
  GpuDevice& device = ctx.device;
  const Srgb01ToProPhotoParams params = srgb01_to_prophoto_params(width, height);
  GpuBuffer out = device.create_buffer(BufferKind::Frame, bytes, "s01_pp_out");
  GpuBuffer block = device.create_buffer(BufferKind::Params, sizeof params, "s01_pp_u");
  device.write_buffer(block, &params, sizeof params);
  CommandEncoder encoder = device.create_encoder();
  encoder.dispatch(*ctx.srgb01_pp, device.create_bind_group(*ctx.srgb01_pp, {encoded, out, block}, "s01_pp_bg"),
                   *geometry);
  // The buffer is returned without a wait, so later work must be submitted after this to see the
  // result.
  device.submit(std::move(encoder));
  return out;
}

}  // namespace zv::gpu::ops
