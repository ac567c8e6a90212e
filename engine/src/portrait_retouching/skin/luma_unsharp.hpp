#pragma once

// Skin clarity: an unsharp mask on the ProPhoto luminance of the working
// image, added equally to R, G and B inside a mask, so texture gains
// contrast while the colour stays.

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::luma_unsharp {

// Y = 0.2880402 R + 0.7118741 G + 0.0000857 B, blurred by two rounds of a
// radius-2 box mean (windows cut at the borders); every channel gets
// clamp(mask, 0, 1) × (Y − blur) × amount × 1.5 and is floored at 0 (no
// upper limit). A new image; `image` is only read.
// amount ≤ 0.00001 returns an exact copy without looking at the mask.
// Error: "skin mask 尺寸与图像不一致" when the mask is not height × width.
Result<WorkingRgb> sharpen_luma_in_mask(const WorkingRgb& image, const FloatMaskView& mask, float amount);

}  // namespace zv::luma_unsharp
