/*
 * Pure helpers that turn a radius ratio, a hardness or a fraction into the pixel sizes, texts and
 * match results the picker and options bar show; none of them keeps state.
 */
#include "page/optimal_group_photo/tools/ogp_brush_presets.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

#include "controller/optimal_group_photo/ogp_retouch_tools.h"

namespace zv::ogp {

int ogpBrushPixelSize(double radiusRatio, double previewShortSide) {
  // The ratio gives a radius, hence the doubling: 0.015 of a 1200 px side is 36 px across. The
  // finite test must precede the clamp, which would let NaN through to the integer cast; infinity
  // also ends up as 1, not as the upper limit.
  const double diameter = std::round(radiusRatio * previewShortSide * 2);
  if (!std::isfinite(diameter)) return 1;
  return int(std::clamp(diameter, 1.0, 100000.0));
}

QString ogpBrushHardnessWord(double hardness) {
  if (hardness >= 0.99) return QStringLiteral("硬边");
  if (hardness > 0.01) return QStringLiteral("中等");
  return QStringLiteral("柔边");
}

QString ogpBrushPresetTooltip(const OgpBrushPreset& preset, double previewShortSide) {
  const double diameter = std::round(preset.radiusRatio * previewShortSide * 2);
  const qint64 shown = std::isfinite(diameter) ? qint64(diameter) : 0;
  return QStringLiteral("%1 px · %2").arg(shown).arg(ogpBrushHardnessWord(preset.hardness));
}

bool ogpBrushPresetMatches(const OgpBrushPreset& preset, double radiusRatio, double hardness) {
  // A move of exactly the tolerance already leaves the preset, whatever the
  // subtraction rounds to (0.0201 − 0.02 comes out just below 0.0001).
  constexpr double kRoundingSlack = 1e-12;
  return std::abs(preset.radiusRatio - radiusRatio) < 0.0001 - kRoundingSlack &&
         std::abs(preset.hardness - hardness) < 0.001 - kRoundingSlack;
}

double ogpBrushPresetTipFraction(const OgpBrushPreset& preset) {
  // A size halfway through the range gives 0.5 * 0.6 + 0.35 = 0.65. The lower clamp takes effect
  // only for sizes well below the range, where t is under -0.25.
  const double t = (preset.radiusRatio - kOgpBrushRadiusRelMin) / (kOgpBrushRadiusRelMax - kOgpBrushRadiusRelMin);
  return std::clamp(t * 0.6 + 0.35, 0.2, 0.95);
}

QString ogpBrushPercentText(double value) { return QStringLiteral("%1%").arg(qRound(value * 100)); }

}  // namespace zv::ogp
