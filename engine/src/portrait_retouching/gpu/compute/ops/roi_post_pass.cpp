/*
 * Records the teeth and eye kernels over a rectangle, after checking that each mask holds a value
 * for every pixel of that rectangle. Whole-image passes go into the caller's encoder and hand back
 * their parameter buffers, which must outlive the submit. When the work has to be split, the
 * banded path uploads a few rows at a time, runs the same encode_roi_pass on them and reads them
 * back into a CPU copy.
 */
#include "portrait_retouching/gpu/compute/ops/roi_post_pass.hpp"

#include <algorithm>
#include <string>

#include "portrait_retouching/gpu/compute/ops/row_bands.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"

namespace zv::gpu::ops {

namespace {

// 70000 groups become 65535 × 2 × 1, so the grid holds at least n groups and often more.
DispatchSize grid(uint32_t n) { return {std::min(n, kMaxWorkgroupsPerDimension), (n + 65534u) / 65535u, 1}; }

// The threshold is overwritten in a local copy, so whatever the caller left in mask_threshold
// never reaches the kernel.
GpuBuffer params_buffer(GpuDevice& device, const RoiPostParams& params) {
  GpuBuffer buffer = device.create_buffer(BufferKind::Params, sizeof(RoiPostParams), "roi_eff");
  RoiPostParams block = params;
  block.mask_threshold = kRoiMaskThreshold;
  device.write_buffer(buffer, &block, sizeof block);
  return buffer;
}

// The kernels index the mask from the rectangle's corner; a shorter buffer
// would be read past its end.
Status check_mask_values(uint64_t held, const RoiPostParams& roi) {
  // An empty rectangle needs 0 values, so even an empty mask passes.
  const uint64_t values = roi_mask_length(roi);
  if (held < values)
    return make_error("ROI 蒙版长度 " + std::to_string(held) + " 少于矩形的 " + std::to_string(values), "gpu_shape");
  return ok_status();
}

// Buffer sizes are in bytes, and a mask value is a 4-byte float.
Status check_mask(const GpuBuffer& mask, const RoiPostParams& roi) { return check_mask_values(mask.size() / 4, roi); }

}  // namespace

// One group stands for 256 pixels, rounded up: 100 × 3 = 300 pixels give 555 / 256 = 2 groups. The
// product is widened first because width × height can exceed 32 bits.
uint32_t roi_post_workgroups(uint32_t width, uint32_t height) {
  return uint32_t((uint64_t(width) * height + 255) / 256);
}

// Both bounds are inclusive, so columns 2 to 5 count as 4. Widening before the + 1 keeps a bound
// of UINT32_MAX from wrapping to 0.
uint64_t roi_mask_length(const RoiPostParams& r) {
  if (r.roi_x1 < r.roi_x0 || r.roi_y1 < r.roi_y0) return 0;
  return (uint64_t(r.roi_x1) - r.roi_x0 + 1) * (uint64_t(r.roi_y1) - r.roi_y0 + 1);
}

std::vector<float> cut_to_roi(std::span<const float> image_mask, const RoiPostParams& r) {
  std::vector<float> out(roi_mask_length(r));
  if (out.empty()) return out;
  const uint64_t cols = uint64_t(r.roi_x1) - r.roi_x0 + 1;
  // 64-bit counters let the loops end even when an inclusive bound is UINT32_MAX.
  for (uint64_t y = r.roi_y0; y <= r.roi_y1; ++y)
    for (uint64_t x = r.roi_x0; x <= r.roi_x1; ++x) {
      // The column test is needed besides the size test: with width 10, x = 10 on row 0 gives
      // index 10, which is in range but belongs to row 1.
      const uint64_t at = y * r.width + x;
      if (x < r.width && y < r.height && at < image_mask.size())
        out[(y - r.roi_y0) * cols + (x - r.roi_x0)] = image_mask[at];
    }
  return out;
}

Result<GpuBuffer> encode_roi_pass(GpuDevice& device, CommandEncoder& encoder, const KernelPipeline& pipeline,
                                  const GpuBuffer& image, const GpuBuffer& mask, const RoiPostParams& params,
                                  uint32_t n) {
  // Checked before the parameter buffer is made, so a refused pass leaves the encoder untouched.
  if (auto ok = check_mask(mask, params); !ok) return ok.error();
  GpuBuffer uniform = params_buffer(device, params);
  encoder.dispatch(pipeline, device.create_bind_group(pipeline, {image, mask, uniform}), grid(n));
  return uniform;
}

// Each band is submitted and read back on its own, so only one band's pixels and mask are needed
// on the GPU at a time. Rows outside the rectangle keep the values of the initial copy.
Result<WorkingRgb> roi_pass_in_bands(GpuContext& ctx, const KernelPipeline& pipeline, const WorkingRgb& image,
                                     std::span<const float> roi_mask, RoiPostParams roi, uint32_t max_rows) {
  // The image's own size replaces whatever the caller put in the block.
  roi.width = image.width, roi.height = image.height;
  if (auto ok = check_mask_values(roi_mask.size(), roi); !ok) return ok.error();
  WorkingRgb out = image;
  if (roi_mask_length(roi) == 0 || roi.roi_y0 >= image.height || roi.roi_x0 >= image.width) return out;
  // bottom is exclusive and cut to the image: roi_y1 = 9 in an image of 8 rows gives min(9, 7) + 1
  // = 8.
  const uint32_t top = roi.roi_y0, bottom = std::min(roi.roi_y1, image.height - 1) + 1;
  const uint64_t limit = ctx.max_storage_buffer_binding_size, row_bytes = uint64_t(image.width) * 12;
  // Bands are planned from 0 relative to top. The halo is 0 because these kernels read no
  // neighbouring pixels.
  std::vector<RowBand> bands = plan_row_bands(bottom - top, rows_within(limit, row_bytes), 0, max_rows);
  if (bands.empty())
    return make_error(
        "像素缓冲超过 GPU 存储限制 (一行 " + std::to_string(row_bytes) + "B > " + std::to_string(limit) + "B)",
        "gpu_size");
  const uint64_t row_values = uint64_t(image.width) * 3, mask_row = uint64_t(roi.roi_x1) - roi.roi_x0 + 1;
  GpuDevice& device = ctx.device;
  for (RowBand band : bands) {
    // Back to image rows. The input range equals the written range, so store_band_rows skips
    // nothing.
    band = {band.first + top, band.last + top, band.first + top, band.last + top};
    // The band is an image of its own rows; its share of the rectangle
    // starts at its first row, so the mask is cut there too.
    RoiPostParams part = roi;
    part.height = band.rows();
    part.roi_y0 = 0;
    part.roi_y1 = band.rows() - 1;
    // Mask rows count from the rectangle's top: with top = 100, a band starting at row 150 begins
    // 50 mask rows in. Rows keep the rectangle's full width, even past the image's right edge, so
    // the stride still matches roi_x0 and roi_x1.
    const auto mask = roi_mask.subspan((band.first - top) * mask_row, band.rows() * mask_row);
    const uint64_t bytes = row_values * band.rows() * 4;
    GpuBuffer pixels = device.create_buffer(BufferKind::Frame, bytes, "roi_band");
    GpuBuffer mask_buffer = device.create_buffer(BufferKind::Input, mask.size_bytes(), "roi_band_mask");
    device.write_buffer(pixels, band_rows_of(image.data, row_values, band.first, band.last));
    device.write_buffer(mask_buffer, mask);
    CommandEncoder encoder = device.create_encoder();
    auto pass = encode_roi_pass(device, encoder, pipeline, pixels, mask_buffer, part,
                                roi_post_workgroups(image.width, band.rows()));
    if (!pass) return pass.error();
    auto back = read_back_f32(device, std::move(encoder), pixels, bytes, ReadbackForm::Image, "roi_band_staging");
    if (!back) return back.error();
    // Written to out, never to image, so a band that fails later leaves the caller's input as it
    // was.
    store_band_rows(*back, band, row_values, out.data);
  }
  return out;
}

Result<GpuBuffer> encode_sharpen_pass(GpuDevice& device, CommandEncoder& encoder, const KernelPipeline& pipeline,
                                      const GpuBuffer& image, const GpuBuffer& mask, const GpuBuffer& scratch,
                                      const RoiPostParams& params, uint32_t n) {
  // As in encode_roi_pass, nothing is recorded when the mask is too short.
  if (auto ok = check_mask(mask, params); !ok) return ok.error();
  GpuBuffer uniform = params_buffer(device, params);
  encoder.dispatch(pipeline, device.create_bind_group(pipeline, {image, mask, scratch, uniform}), grid(n));
  // Must follow the dispatch, since it moves that result into image. It covers the whole frame, so
  // pixels outside the rectangle are taken from scratch too.
  encoder.copy_buffer(scratch, image, uint64_t(params.width) * params.height * 12);
  return uniform;
}

Result<std::vector<GpuBuffer>> encode_eye_passes(GpuDevice& device, CommandEncoder& encoder,
                                                 const TeethEyesPipelines& set, const GpuBuffer& image,
                                                 const EyeMaskBuffers& masks, const GpuBuffer& scratch,
                                                 RoiPostParams roi, float e) {
  // All three masks are checked up front, even for passes that end up skipped. The mask length is
  // the only error the encoders below return, so their results can be dereferenced directly.
  for (const GpuBuffer* m : {&masks.white, &masks.iris, &masks.opening})
    if (auto ok = check_mask(*m, roi); !ok) return ok.error();
  std::vector<GpuBuffer> keep;
  const uint32_t n = roi_post_workgroups(roi.width, roi.height);
  // For e = 1 these are 0.35, 0.175 and 0.0525. The order of the passes matters: iris works on the
  // whitened image, and sharpen on the result of both.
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
