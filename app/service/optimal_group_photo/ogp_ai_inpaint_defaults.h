// Geometry of the group-photo AI region edit's selection: snapping between
// the preview's pixels and the working base's, and the aspect ratios Nano
// Banana accepts. A selection is held in preview pixels; sx = preview width
// / full width, sy likewise (a scale that is not positive counts as 1).
// Rounding is half away from zero throughout.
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

// Preview pixels to full resolution (divided by the scales), grown outward
// to whole pixels, unbounded.
RectD ogpFullResRectFromPreviewAxis(const RectD& rect, double sx, double sy);

// A full-resolution rectangle moved and sized in whole steps (one preview
// pixel in full-resolution pixels; not positive counts as 1): at least one
// step a side, inside fullW × fullH.
RectD ogpSnapFullResRectToPreviewGrid(const RectD& rect, double fullH, double fullW, double stepX, double stepY);

// Full resolution to preview pixels, rounded and kept inside previewW × previewH.
RectD ogpPreviewRectFromFullResAxis(const RectD& rect, double previewH, double previewW, double sx, double sy);

// Rounded to whole numbers, sides 1..1048576, then kept inside maxW × maxH.
RectD ogpSnapRectRound(const RectD& rect, double maxH, double maxW);

// The stored form of a selection: whole preview pixels inside the preview
// that map to whole full-resolution pixels inside the image.
RectD ogpNormalizePreviewSelectionRect(const RectD& rect, double sx, double sy, double previewH, double previewW);

}  // namespace zv
