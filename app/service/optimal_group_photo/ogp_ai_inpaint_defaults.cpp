/*
 * Converts a selection rectangle between preview and full-resolution pixels, snaps it to whole
 * units, and picks the closest entry of a fixed aspect table. ogpNormalizePreviewSelectionRect
 * chains the steps: outward to full-resolution pixels, onto the preview grid there, then back to
 * preview pixels. The grid snap and the rounding snap settle the size before the position, because
 * the furthest allowed left or top depends on the size.
 */
#include "service/optimal_group_photo/ogp_ai_inpaint_defaults.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

constexpr double kOgpSelectionMaxSide = 1048576;

double ogpSelectionScale(double s) { return s > 0 ? s : 1.0; }

// Bounds that may cross (an image narrower than one step): the upper wins.
double ogpSelectionClamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

OgpGeminiAspect ogpGeminiAspectForPatch(double width, double height) {
  static const OgpGeminiAspect kAspects[] = {
      {QStringLiteral("1:1"), 1.0},      {QStringLiteral("2:3"), 2.0 / 3.0},  {QStringLiteral("3:2"), 1.5},
      {QStringLiteral("3:4"), 0.75},     {QStringLiteral("4:3"), 4.0 / 3.0},  {QStringLiteral("4:5"), 0.8},
      {QStringLiteral("5:4"), 1.25},     {QStringLiteral("9:16"), 0.5625},    {QStringLiteral("16:9"), 16.0 / 9.0},
      {QStringLiteral("21:9"), 7.0 / 3.0},
  };
  const double ratio = (width > 0 && height > 0) ? width / height : 1.0;
  const OgpGeminiAspect* best = &kAspects[0];
  // A 1400 × 1000 patch has ratio 1.4, which lies 0.067 from 4:3 and 0.1 from 3:2, so it gets 4:3.
  for (const OgpGeminiAspect& a : kAspects) {
    if (std::abs(a.ratio - ratio) < std::abs(best->ratio - ratio)) best = &a;
  }
  return *best;
}

RectD ogpSnapRectToPixels(const RectD& rect, std::optional<double> maxW, std::optional<double> maxH) {
  double left = std::floor(rect.left);
  double top = std::floor(rect.top);
  double right = std::ceil(rect.right());
  double bottom = std::ceil(rect.bottom());
  if (maxW) {
    left = std::clamp(left, 0.0, *maxW);
    right = std::clamp(right, 0.0, *maxW);
  }
  if (maxH) {
    top = std::clamp(top, 0.0, *maxH);
    bottom = std::clamp(bottom, 0.0, *maxH);
  }
  // The minimum has to follow the clamp, which can flatten a rectangle: -10..-5 clamps to 0..0 and
  // comes back as 0..1.
  if (right <= left) right = left + 1;
  if (bottom <= top) bottom = top + 1;
  return {left, top, right - left, bottom - top};
}

RectD ogpFullResRectFromPreviewAxis(const RectD& rect, double sx, double sy) {
  const double x = ogpSelectionScale(sx);
  const double y = ogpSelectionScale(sy);
  return ogpSnapRectToPixels(RectD{rect.left / x, rect.top / y, rect.width / x, rect.height / y});
}

// The bounds come height first here, while ogpSnapRectToPixels takes the width first.
RectD ogpSnapFullResRectToPreviewGrid(const RectD& rect, double fullH, double fullW, double stepX, double stepY) {
  const double sx = ogpSelectionScale(stepX);
  const double sy = ogpSelectionScale(stepY);
  // With a step of 2, a width of 201 is 100.5 steps, which rounds to 101 and gives 202.
  const double w = ogpSelectionClamp(std::round(rect.width / sx) * sx, sx, fullW);
  const double h = ogpSelectionClamp(std::round(rect.height / sy) * sy, sy, fullH);
  const double left = ogpSelectionClamp(std::round(rect.left / sx) * sx, 0, std::max(fullW - w, 0.0));
  const double top = ogpSelectionClamp(std::round(rect.top / sy) * sy, 0, std::max(fullH - h, 0.0));
  return ogpSnapRectToPixels(RectD{left, top, w, h}, fullW, fullH);
}

RectD ogpPreviewRectFromFullResAxis(const RectD& rect, double previewH, double previewW, double sx, double sy) {
  const double x = ogpSelectionScale(sx);
  const double y = ogpSelectionScale(sy);
  return ogpSnapRectRound(RectD{rect.left * x, rect.top * y, rect.width * x, rect.height * y}, previewH, previewW);
}

RectD ogpSnapRectRound(const RectD& rect, double maxH, double maxW) {
  double w = std::clamp(std::round(rect.width), 1.0, kOgpSelectionMaxSide);
  double h = std::clamp(std::round(rect.height), 1.0, kOgpSelectionMaxSide);
  double left = std::round(rect.left);
  double top = std::round(rect.top);
  w = ogpSelectionClamp(w, 1, maxW);
  // The side is already limited, so maxW - w is the room left: a width of 101 in 3000 lets left
  // reach 2899, and the right edge never passes maxW.
  left = ogpSelectionClamp(left, 0, std::max(maxW - w, 0.0));
  h = ogpSelectionClamp(h, 1, maxH);
  top = ogpSelectionClamp(top, 0, std::max(maxH - h, 0.0));
  return {left, top, w, h};
}

RectD ogpNormalizePreviewSelectionRect(const RectD& rect, double sx, double sy, double previewH, double previewW) {
  const double x = ogpSelectionScale(sx);
  const double y = ogpSelectionScale(sy);
  const RectD full = ogpFullResRectFromPreviewAxis(rect, x, y);
  // previewW / x is the full width and 1 / x the size of one preview pixel: at scale 0.5, 3000
  // becomes 6000 with a step of 2.
  const RectD grid = ogpSnapFullResRectToPreviewGrid(full, previewH / y, previewW / x, 1 / x, 1 / y);
  return ogpPreviewRectFromFullResAxis(grid, previewH, previewW, x, y);
}

}  // namespace zv
