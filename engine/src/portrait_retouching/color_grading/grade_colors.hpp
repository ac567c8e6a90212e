#pragma once

// The CPU colour-grading pipeline, the reference every other colour path
// (GPU pipe, previews, exports) must agree with. Stage order:
//   1 copy · 2 calibration and shadow tint · 3 white balance ·
//   4 tone block (airlight; first pass: exposure, dehaze, clamp,
//     brightness, gamma 1.8, contrast, blacks/whites; shadows/highlights;
//     curves; vibrance/saturation with decoding; clarity) ·
//   5 HSL · 6 colour editor · 7 grading wheels ·
//   8 detail (luminance NR, chroma NR, sharpen) · 9 grain ·
//   10 lens (distortion, vignette, defringe).
// A stage whose values are neutral is skipped, so a neutral panel costs
// exactly one copy and returns the input bit for bit.

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/color_grading/color_grade_params.hpp"

namespace zv::color_grading {

// Grades `image` (borrowed, unchanged) with `params` (sanitized here on a
// copy, so raw values are clamped as the ranges say) and returns a new
// image of the same size. A zero width or height gives an empty image of
// that size. Error "color_grading: data holds N values, width × height × 3
// needs M" when the data length does not match the size. Rows of each
// stage run on the engine's data-parallel pool.
Result<WorkingRgb> grade_colors_cpu(const WorkingRgb& image, const ColorGradeParams& params);

}  // namespace zv::color_grading
