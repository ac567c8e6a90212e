#include "service/optimal_group_photo/ogp_ai_inpaint_defaults.h"

#include <algorithm>
#include <cmath>

namespace zv {

OgpGeminiAspect ogpGeminiAspectForPatch(double width, double height) {
  static const OgpGeminiAspect kAspects[] = {
      {QStringLiteral("1:1"), 1.0},     {QStringLiteral("2:3"), 0.6667},  {QStringLiteral("3:2"), 1.5},
      {QStringLiteral("3:4"), 0.75},    {QStringLiteral("4:3"), 1.3333},  {QStringLiteral("4:5"), 0.8},
      {QStringLiteral("5:4"), 1.25},    {QStringLiteral("9:16"), 0.5625}, {QStringLiteral("16:9"), 1.7778},
      {QStringLiteral("21:9"), 2.3333},
  };
  const double ratio = (width > 0 && height > 0) ? width / height : 1.0;
  const OgpGeminiAspect* best = &kAspects[0];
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
  if (right <= left) right = left + 1;
  if (bottom <= top) bottom = top + 1;
  return {left, top, right - left, bottom - top};
}

}  // namespace zv
