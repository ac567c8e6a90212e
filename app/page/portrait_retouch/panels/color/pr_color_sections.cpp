/*
 * Describes the colour panel's sections as one table, so code that walks them, such as the
 * walkthrough test, needs no list of its own. Each row pairs a check on the adjust state with the
 * member function that undoes the same group, and the two must stay matched for a reset to clear
 * its own button.
 */
#include "page/portrait_retouch/panels/color/pr_color_sections.h"

namespace zv {

// Built on the first call and kept until the program ends. The reset entries are const members
// that return a new state, so a caller has to apply the result; calling one alone changes nothing.
const std::vector<PrColorSectionSpec>& prColorSections() {
  // The group tests compare exactly, so a NaN never counts as default.
  static const std::vector<PrColorSectionSpec> sections{
      {QStringLiteral("whiteBalance"), QStringLiteral("白平衡"), true,
       [](const PrAdjustState& s) { return !s.isWhiteBalanceDefault(); }, &PrAdjustState::resetWhiteBalance},
      {QStringLiteral("tone"), QStringLiteral("影调"), true, [](const PrAdjustState& s) { return !s.isToneDefault(); },
       &PrAdjustState::resetTone},
      {QStringLiteral("curve"), QStringLiteral("曲线"), false,
       [](const PrAdjustState& s) { return !s.isCurveDefault(); }, &PrAdjustState::resetCurve},
      {QStringLiteral("hsl"), QStringLiteral("HSL"), false, [](const PrAdjustState& s) { return !s.isHslDefault(); },
       &PrAdjustState::resetHsl},
      {QStringLiteral("colorEditor"), QStringLiteral("色彩编辑器"), false,
       [](const PrAdjustState& s) { return !s.isColorEditorDefault(); }, &PrAdjustState::resetColorEditor},
      {QStringLiteral("colorGrading"), QStringLiteral("颜色分级"), false,
       [](const PrAdjustState& s) { return !s.isColorGradingDefault(); }, &PrAdjustState::resetColorGrading},
      {QStringLiteral("detail"), QStringLiteral("细节"), false,
       [](const PrAdjustState& s) { return !s.isColorDetailDefault(); }, &PrAdjustState::resetColorDetail},
      {QStringLiteral("grain"), QStringLiteral("颗粒"), false,
       [](const PrAdjustState& s) { return !s.isGrainDefault(); }, &PrAdjustState::resetGrain},
      {QStringLiteral("lens"), QStringLiteral("镜头调整"), false,
       [](const PrAdjustState& s) { return !s.isLensDefault(); }, &PrAdjustState::resetLens},
      {QStringLiteral("calibration"), QStringLiteral("校准"), false,
       [](const PrAdjustState& s) { return !s.isCalibrationDefault(); }, &PrAdjustState::resetCalibration},
  };
  return sections;
}

// Exact, case-sensitive search; an unknown key gives null. The pointer refers into the static
// table, so it stays valid and must not be deleted.
const PrColorSectionSpec* prColorSection(const QString& key) {
  for (const PrColorSectionSpec& s : prColorSections()) {
    if (s.key == key) return &s;
  }
  return nullptr;
}

}  // namespace zv
