#pragma once

// Skin smoothing with the portrait_generator model: from a 512 × 512 view of
// an 8-bit image the model predicts a grey layer (pred_mg, 0.5 neutral) that
// a soft-light blend applies to the working image. The layer is returned at
// the image's own size so a change of strength re-blends without a model run.

#include <cstdint>
#include <optional>

#include "common/image/decoded_image.hpp"
#include "common/image/working_rgb.hpp"
#include "common/inference/onnx_session.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::abpn_smoothing {

// The loaded portrait_generator's slot. The retouch cannot run without it:
// error "portrait_generator 未加载" when it is not loaded with the
// single-session kind.
Result<SlotPtr> required_portrait_generator();

// (fx, fy) of the integer box reduction before the model's resize: ⌊side /
// 1024⌋ per axis, at least 1.
std::pair<std::uint32_t, std::uint32_t> box_factors(std::uint32_t width, std::uint32_t height);

// The layer of shape (1, C, height, width) for `image` (C from the model's
// output; one channel serves R, G and B). Runs under "portrait_generator"
// through the guarded run; its error comes back unchanged. Errors of the
// output: "pred_mg 输出提取失败" (no first output, or not f32) and
// "pred_mg 输出维度不足 4" (fewer than four dimensions).
Result<FloatTensor> smooth_with_portrait_generator(SessionSlot& model, const Rgb8Image& image);

// The pieces of smooth_with_portrait_generator, for a caller that makes
// the image's reduction band by band and takes the layer a band of rows at
// a time: the model's 512 × 512 view of the reduced image (or of the image
// when box_factors are both 1), the model's output (1, C, h, w) as it
// returns it, and rows first … last − 1 of the layer for a width × height
// image.
Rgb8Image portrait_generator_view(const Rgb8Image& reduced);
Result<FloatTensor> run_portrait_generator(SessionSlot& model, const Rgb8Image& view);
Result<FloatTensor> layer_rows(const FloatTensor& output, std::uint32_t width, std::uint32_t height,
                               std::uint32_t first, std::uint32_t last);

// The layer applied to an image of its size with `strength`, faded out over
// the feather ramp at the image border (a face crop's edges), and blended
// in by `mask` (clamped to 0..1) when there is one. A new image. Error:
// "portrait_generator 图层与图像尺寸不一致" for a layer that is not
// (1, C, height, width) with C = 1 or C ≥ 3.
Result<WorkingRgb> apply_smoothing_layer(const WorkingRgb& image, const FloatTensor& layer, float strength,
                                         const std::optional<FloatMaskView>& mask);

// The layer applied to the whole image inside `body_mask` (height × width,
// clamped to 0..1) with `strength`, faded out over the feather ramp at the
// image border, written over `image` (a copy held the photo twice at a
// 24-megapixel export's peak). Errors, `image` then kept:
// "body_mask 尺寸与图不一致", and "portrait_generator 图层与图像尺寸不一致"
// for a layer that is not (1, C, height, width) with C = 1 or C ≥ 3.
Status blend_body_smoothing(WorkingRgb& image, const FloatTensor& layer, float strength,
                            const FloatMaskView& body_mask);
// The same on a band of rows of the image: the layer's, the mask's and
// the feather mask's rows of that band.
Status blend_body_smoothing_rows(WorkingRgb& band, const FloatTensor& layer, float strength,
                                 const FloatMaskView& body_mask, const FloatMaskView& feather);

}  // namespace zv::abpn_smoothing
