#pragma once

// Recording of the post passes that work in place on a rectangle of a linear
// ProPhoto image on the GPU: the teeth and eye kernels. Each records into
// the caller's encoder; nothing is submitted here. The caller holds the
// context lock and keeps every buffer (the returned ones too) alive until it
// has submitted.
//
// CPU twins: working_rgb::whiten_in_mask (eye_white_pp),
// working_rgb::boost_chroma_in_mask (eye_iris_pp) and
// working_rgb::sharpen_in_mask (eye_sharpen_pp), with the rectangle as their
// search rect.
//
// Each mask holds the rectangle's values only, row by row from its top-left
// corner: an eye or the teeth need their own box, not a whole image (twenty
// faces of a 24-megapixel photo would need gigabytes of image-size masks).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"

#include "portrait_retouching/gpu/compute/command_encoder.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu::ops {

inline constexpr float kRoiMaskThreshold = 0.01f;

// Parameter block of the four post kernels (uniform, std140). The rectangle
// is inclusive and may reach past the image.
struct RoiPostParams {
  uint32_t width = 0, height = 0;
  uint32_t roi_x0 = 0, roi_y0 = 0, roi_x1 = 0, roi_y1 = 0;
  float degree = 0;  // `amount` of eye_sharpen_pp
  float mask_threshold = kRoiMaskThreshold;
};
static_assert(sizeof(RoiPostParams) == 32);
static_assert(offsetof(RoiPostParams, roi_x0) == 8 && offsetof(RoiPostParams, roi_y1) == 20 &&
              offsetof(RoiPostParams, degree) == 24 && offsetof(RoiPostParams, mask_threshold) == 28);

// Workgroups covering every pixel: (width × height + 255) / 256.
uint32_t roi_post_workgroups(uint32_t width, uint32_t height);

// Values a mask of the rectangle holds: (roi_x1 − roi_x0 + 1) × (roi_y1 −
// roi_y0 + 1), or 0 for an empty rectangle.
uint64_t roi_mask_length(const RoiPostParams& roi);

// The rectangle's values of a width × height mask (row-major); 0 where the
// rectangle reaches past the mask.
std::vector<float> cut_to_roi(std::span<const float> image_mask, const RoiPostParams& roi);

// One in-place pass (teeth_whiten_pp, eye_white_pp or eye_iris_pp): writes
// "roi_eff", binds (image, mask, "roi_eff") and dispatches
// (min(n, 65535), (n + 65534) / 65535, 1). Returns "roi_eff". A mask with
// fewer values than the rectangle is refused before anything is recorded.
Result<GpuBuffer> encode_roi_pass(GpuDevice& device, CommandEncoder& encoder, const KernelPipeline& pipeline,
                                  const GpuBuffer& image, const GpuBuffer& mask, const RoiPostParams& params,
                                  uint32_t n);

// One in-place pass of the per-pixel kernels above (not eye_sharpen_pp,
// which reads neighbours) over the rectangle's rows only, in bands that fit
// the storage limit (at most `max_rows` rows each when not 0, a test seam):
// each band and its share of the rectangle's mask go up, through the pass
// and back into a copy of `image`. The result is what the pass over the
// whole resident image reads back to. Errors: a mask shorter than the
// rectangle, the size of one image row when not even that fits, the
// read-back errors.
Result<WorkingRgb> roi_pass_in_bands(GpuContext& ctx, const KernelPipeline& pipeline, const WorkingRgb& image,
                                     std::span<const float> roi_mask, RoiPostParams roi, uint32_t max_rows = 0);

// eye_sharpen_pp into `scratch` (an image-size frame), then a copy of the
// whole scratch back into `image`. Returns its parameter buffer; refuses a
// mask shorter than the rectangle as encode_roi_pass does.
Result<GpuBuffer> encode_sharpen_pass(GpuDevice& device, CommandEncoder& encoder, const KernelPipeline& pipeline,
                                      const GpuBuffer& image, const GpuBuffer& mask, const GpuBuffer& scratch,
                                      const RoiPostParams& params, uint32_t n);

// One eye's masks on the GPU, each holding the rectangle's values.
struct EyeMaskBuffers {
  GpuBuffer white, iris, opening;
};

// The white, iris and sharpen passes of one eye whose strength is e: 0.35 e,
// 0.175 e and (0.35 e + 0.175 e) × 0.1; a pass whose strength is not above 0
// is not recorded. Returns the buffers to keep until the submit; a mask
// shorter than the rectangle is refused before any pass is recorded.
Result<std::vector<GpuBuffer>> encode_eye_passes(GpuDevice& device, CommandEncoder& encoder,
                                                 const TeethEyesPipelines& set, const GpuBuffer& image,
                                                 const EyeMaskBuffers& masks, const GpuBuffer& scratch,
                                                 RoiPostParams roi, float e);

}  // namespace zv::gpu::ops
