#pragma once

// The masks the skin passes take from a retouch state: the skin mask and
// the face-protect mask, each made once per state at image size and handed
// out as fresh copies brought into the geometry of the current face and
// hair reshaping. The cached masks themselves stay unwarped, so a change of
// the reshaping never invalidates them.

#include "portrait_retouching/masks/mask_reduce.hpp"
#include <cstdint>
#include <optional>

#include "common/inference/onnx_session.hpp"
#include "common/result.hpp"
#include "portrait_retouching/masks/float_mask.hpp"
#include "portrait_retouching/pipeline/mask_reshaping.hpp"
#include "portrait_retouching/preview/preview_session.hpp"
#include "portrait_retouching/skin/skin_stage_inputs.hpp"

namespace zv::pipeline {

// The skin model's raw output brought to height × width (smoothed, resampled).
Result<FloatMask> skin_seg_to_image_size(const FloatTensor& skin_seg, uint32_t width, uint32_t height);
// The same mask a band of rows at a time.
Result<mask_utils::ImageSizeMaskRows> skin_seg_rows(const FloatTensor& skin_seg, uint32_t width, uint32_t height);

// The mask of `cache`, built from `skin_seg` on first use and stored there,
// copied and taken through `reshaping`. Errors: "无 skin_mask" without a
// segmentation; a failed resampling (nothing is stored then).
Result<FloatMask> warped_skin_mask(std::optional<FloatMask>& cache, const std::optional<FloatTensor>& skin_seg,
                                   const MaskReshaping& reshaping, uint32_t width, uint32_t height);
Result<FloatMask> warped_skin_mask(retouch_preview::RetouchState& state, uint32_t width, uint32_t height);

// The state's face-protect mask, built on first use (it may stay absent),
// copied and taken through the reshaping.
std::optional<FloatMask> warped_face_protect_mask(retouch_preview::RetouchState& state, uint32_t width,
                                                  uint32_t height);

// What the skin steps read, served from `state`, which must outlive it.
skin_adjustment::SkinStageInputs skin_inputs(retouch_preview::RetouchState& state);

}  // namespace zv::pipeline
