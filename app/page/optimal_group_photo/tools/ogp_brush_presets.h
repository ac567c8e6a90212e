// The brush values the picker offers: the ten presets, the size a brush
// shows to the photographer and the texts of the preset cells.
#pragma once

#include <QString>

#include <array>

namespace zv::ogp {

struct OgpBrushPreset {
  double radiusRatio = 0;
  double hardness = 0;
};

// In display order: four hard, four soft, two medium.
inline constexpr std::array<OgpBrushPreset, 10> kOgpBrushPresets{{{0.008, 1.0},
                                                                  {0.02, 1.0},
                                                                  {0.045, 1.0},
                                                                  {0.08, 1.0},
                                                                  {0.008, 0.0},
                                                                  {0.02, 0.0},
                                                                  {0.045, 0.0},
                                                                  {0.08, 0.0},
                                                                  {0.02, 0.5},
                                                                  {0.045, 0.5}}};

// The ranges the picker's sliders span.
inline constexpr double kOgpPickerHardnessMin = 0.0;
inline constexpr double kOgpPickerHardnessMax = 1.0;
inline constexpr double kOgpPickerOpacityMax = 1.0;

// The brush diameter in preview pixels for a radius ratio and the preview's
// short side: rounded, clamped to 1..100000.
int ogpBrushPixelSize(double radiusRatio, double previewShortSide);

// "硬边" from hardness 0.99, "中等" above 0.01, else "柔边".
QString ogpBrushHardnessWord(double hardness);

// "<diameter> px · <word>"; the diameter is rounded but not clamped, so a
// preview without size shows 0.
QString ogpBrushPresetTooltip(const OgpBrushPreset& preset, double previewShortSide);

// Whether the picker's values are the preset's (size within 0.0001,
// hardness within 0.001).
bool ogpBrushPresetMatches(const OgpBrushPreset& preset, double radiusRatio, double hardness);

// How much of its cell a preset's tip fills: the preset's place in the size
// range, mapped to 0.35..0.95 and clamped to 0.2..0.95.
double ogpBrushPresetTipFraction(const OgpBrushPreset& preset);

// "37%" style text of a 0..1 value.
QString ogpBrushPercentText(double value);

}  // namespace zv::ogp
