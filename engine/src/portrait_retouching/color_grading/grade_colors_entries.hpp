#pragma once

// The two colour-grading entries of the retouch pipeline: GPU colour pipe
// first, the CPU pipeline when there is no GPU context or the GPU step
// fails. GPU errors reach only the log. They differ only in their records.

#include <vector>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/color_grading/color_grade_params.hpp"

namespace zv::color_grading {

inline constexpr std::string_view kColorGradingTarget = "zorvik_ai_native::portrait_retouching::color_grading";

// Preview render. A frame with zero pixels goes straight to the CPU (an
// empty image of that size); a frame whose data is not width × height × 3
// is refused with the CPU pipeline's error before any GPU work.
Result<WorkingRgb> grade_colors(const WorkingRgb& image, const ColorGradeParams& params);
// The same, where the CPU pipeline may write its result into `spare` (see
// grade_colors_cpu).
Result<WorkingRgb> grade_colors_reusing(const WorkingRgb& image, const ColorGradeParams& params,
                                        std::vector<float> spare);

// Export: as grade_colors, plus a Warn record on GPU failure and a total
// marked "(CPU 回退)". It takes the frame over: on the CPU its memory serves
// the later stages once no stage reads it.
Result<WorkingRgb> grade_colors_for_export(WorkingRgb image, const ColorGradeParams& params);

}  // namespace zv::color_grading
