// Geometry defaults of the group-photo AI region edit.
#pragma once

#include "service/ai_image/ai_inpaint_crop_context.h"

#include <QString>

#include <optional>

namespace zv {

struct OgpGeminiAspect {
  QString label;
  double ratio = 1.0;
};

// The nearest of the aspect ratios Nano Banana accepts (1:1 … 21:9) to
// width ÷ height (1 when a side is not positive); earlier entries win ties.
OgpGeminiAspect ogpGeminiAspectForPatch(double width, double height);

// Outward to whole pixels (left and top down, right and bottom up), clamped
// to 0..maxW and 0..maxH when given, at least one pixel wide and high.
RectD ogpSnapRectToPixels(const RectD& rect, std::optional<double> maxW = std::nullopt,
                          std::optional<double> maxH = std::nullopt);

}  // namespace zv
