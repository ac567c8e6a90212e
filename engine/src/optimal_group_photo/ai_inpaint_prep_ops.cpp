/*
 * Turns packed canvases and encoded pictures into the uploads of an AI region edit, and lays
 * earlier results back into a canvas. The geometry comes from the helpers in ogp_ai_inpaint_ops;
 * the functions here fix the order of the steps and return the first error they meet. An upload
 * goes from packed RGBA to RGB, then through the snapped selection, the plan, padding if needed,
 * crop and mask, and ends in the two encoders. Its crop context refers to the canvas returned with
 * it, and a context of this kind later tells the replay where a stored patch belongs. The
 * functions keep no state between calls.
 */
#include "optimal_group_photo/ai_inpaint_prep_ops.hpp"

#include <string>

#include "api/operation_registry.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/image/png_encode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/error_text.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/prior_edit.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/reference_fit.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/size_helpers.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/upload_plan.hpp"

namespace zv::optimal_group_photo {

namespace {

namespace ai = ogp_ai_inpaint_ops;

constexpr float kUploadJpegQuality = 95;
constexpr float kReferenceJpegQuality = 90;
// 0 keeps colour at full resolution (4:4:4); 2 halves it in both directions (4:2:0).
constexpr uint32_t kUploadSubsampling = 0;
constexpr uint32_t kReferenceSubsampling = 2;

// Crop and selection are in pixels of the padded canvas, so they fit sourcePackedRgba and not the
// canvas the caller passed in. With 12 columns of padding a selection at x = 10 is reported at 22.
// The API output size is not known here and keeps its default.
bridge::OgpAiInpaintCropContext context_of(const ai::UploadPlan& plan) {
  bridge::OgpAiInpaintCropContext c;
  c.cropLeft = plan.crop.x;
  c.cropTop = plan.crop.y;
  c.cropWidth = plan.crop.width;
  c.cropHeight = plan.crop.height;
  c.selectionLeft = plan.selection.x;
  c.selectionTop = plan.selection.y;
  c.selectionWidth = plan.selection.width;
  c.selectionHeight = plan.selection.height;
  c.uploadScale = plan.upload_scale;
  c.uploadPatchWidth = plan.upload_width;
  c.uploadPatchHeight = plan.upload_height;
  return c;
}

// The buffer starts as zeros, so only each fourth byte has to be written: alphas 0 and 255 become
// 0,0,0,0 and 0,0,0,255. Alpha 0 marks the selection, 255 what surrounds it.
std::vector<uint8_t> black_mask_rgba(const std::vector<uint8_t>& alpha) {
  std::vector<uint8_t> rgba(alpha.size() * 4, 0);
  for (std::size_t i = 0; i < alpha.size(); ++i) rgba[i * 4 + 3] = alpha[i];
  return rgba;
}

}  // namespace

Result<bridge::OgpAiInpaintUploadResult> prepare_ai_inpaint_upload(bridge::ArgBytes canvas_rgba, double x, double y,
                                                                   double width, double height,
                                                                   uint32_t target_long_side, bool gpt_image) {
  auto canvas = image_utils::unpack_rgba(canvas_rgba);
  if (!canvas) return canvas.error();
  // The packed bytes are not read again, so they are given up before the padded canvas, the patch
  // and the encoders need memory.
  canvas_rgba.reset();
  // Fractions widen the selection to whole pixels: x = 10.4 with width 99.2 ends at 109.6 and
  // becomes columns 10 up to 110, 100 wide.
  const ai::PixelRect selection = ai::snap_selection(x, y, width, height, canvas->width, canvas->height);
  auto plan = ai::plan_upload(canvas->width, canvas->height, selection, target_long_side, gpt_image);
  if (!plan) return plan.error();
  // This has to come before the crop, whose rectangle is already expressed in the padded canvas.
  if (plan->canvas_width != canvas->width || plan->canvas_height != canvas->height)
    *canvas = ai::pad_by_edge_replication(*canvas, plan->canvas_width, plan->canvas_height, plan->pad_x, plan->pad_y);

  const ai::PixelRect& c = plan->crop;
  Rgb8Image patch = crop(*canvas, c.x, c.y, c.width, c.height);
  std::vector<uint8_t> alpha = ai::upload_mask_alpha(*plan);
  const uint32_t uw = plan->upload_width, uh = plan->upload_height;
  // Patch and mask are scaled to the same size so that they still cover each other. The mask uses
  // nearest neighbour because blending would put values between 0 and 255 along the selection's
  // border.
  if (c.width != uw || c.height != uh) {
    patch = ai::fit_into(patch, uw, uh);
    alpha = ai::resize_mask_nearest(alpha, c.width, c.height, uw, uh);
  }
  auto jpeg = image_utils::encode_jpeg(patch, kUploadJpegQuality, kUploadSubsampling);
  if (!jpeg) return jpeg.error();
  auto png = image_utils::encode_png_rgba8(black_mask_rgba(alpha), uw, uh);
  if (!png) return error_text::with_context("encode mask png", png.error());

  bridge::OgpAiInpaintUploadResult out;
  out.patchJpeg = std::move(*jpeg);
  out.maskPng = std::move(*png);
  out.cropContext = context_of(*plan);
  // Packed after the padding, so its size is the plan's canvas and the context's coordinates apply
  // to it directly.
  out.sourcePackedRgba = image_utils::pack_rgba(*canvas);
  out.canvasPadX = plan->pad_x;
  out.canvasPadY = plan->pad_y;
  return out;
}

Result<bridge::Bytes> prepare_ai_inpaint_reference(bridge::ArgBytes picture, bool gpt_image, uint32_t target_long_side) {
  auto decoded = ai::decode_reference(picture);
  if (!decoded) return decoded.error();
  picture.reset();
  auto fitted = ai::fit_reference(std::move(*decoded), gpt_image, target_long_side);
  if (!fitted) return fitted.error();
  auto jpeg = image_utils::encode_jpeg(*fitted, kReferenceJpegQuality, kReferenceSubsampling);
  if (!jpeg) return error_text::with_context("encode reference jpeg", jpeg.error());
  // The move hands the encoded bytes to the result; returning the dereferenced value plainly would
  // copy them.
  return std::move(*jpeg);
}

Result<bridge::Bytes> apply_prior_ai_edits_on_packed(bridge::ArgBytes canvas_rgba,
                                                     std::vector<bridge::OgpAiInpaintPriorEdit> edits, uint32_t width,
                                                     uint32_t height) {
  auto unpacked = image_utils::unpack_rgba(canvas_rgba);
  if (!unpacked) return unpacked.error();
  canvas_rgba.reset();
  Rgb8Image canvas = std::move(*unpacked);
  // A requested side of 0 counts as 1, so 100 × 0 gives a canvas of 100 × 1.
  const uint32_t W = std::max(width, 1u), H = std::max(height, 1u);
  if (canvas.width != W || canvas.height != H)
    canvas = image_utils::resize(canvas, W, H, image_utils::ResizeFilter::Lanczos3);
  // Each edit works on the canvas left by the one before, so the order of the list decides which
  // patch shows where two overlap. An error in one edit drops the work of the earlier ones too.
  for (const bridge::OgpAiInpaintPriorEdit& edit : edits) {
    if (edit.patchPath.empty()) continue;
    auto bytes = ai::read_prior_patch(edit.patchPath);
    if (!bytes) return bytes.error();
    // Two outcomes are kept apart: an error above ends the call, while an empty optional means the
    // file is gone and only this edit is passed over.
    if (!*bytes) continue;
    auto applied = ai::apply_prior_edit(canvas, **bytes, edit.cropContext, canvas.width, canvas.height);
    if (!applied) return applied.error();
    canvas = std::move(*applied);
  }
  // The canvas was held as RGB, so the packed result has alpha 255 whatever alpha came in.
  return image_utils::pack_rgba(canvas);
}

}  // namespace zv::optimal_group_photo

ZV_OPERATION_WORK(optimal_group_photo_prepare_ai_inpaint_upload, zv::optimal_group_photo::prepare_ai_inpaint_upload);
ZV_OPERATION_WORK(optimal_group_photo_prepare_ai_inpaint_reference,
                  zv::optimal_group_photo::prepare_ai_inpaint_reference);
ZV_OPERATION_WORK(optimal_group_photo_apply_prior_ai_edits_on_packed,
                  zv::optimal_group_photo::apply_prior_ai_edits_on_packed);
