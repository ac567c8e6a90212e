/*
 * Reads and replaces the values of a numbered grading wheel and converts a pointer position to hue
 * and saturation. The readers and the copy functions all go through fieldsOf(), so one switch
 * decides which state fields a wheel owns. A drag takes the pair from prCgWheelHueSat() to
 * prCopyWithCgWheel(), which leaves luminance as it was.
 */
#include "page/portrait_retouch/panels/color/pr_color_grading_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace zv {

namespace {

struct WheelFields {
  PrDouble hue, sat, lum;
};

// A number outside 1..4 has no fields; callers turn that into 0 or an unchanged copy instead of
// touching another wheel.
std::optional<WheelFields> fieldsOf(int wheel) {
  switch (wheel) {
    case 1: return WheelFields{PrDouble::cgShadowHue, PrDouble::cgShadowSat, PrDouble::cgShadowLum};
    case 2: return WheelFields{PrDouble::cgMidtoneHue, PrDouble::cgMidtoneSat, PrDouble::cgMidtoneLum};
    case 3: return WheelFields{PrDouble::cgHighlightHue, PrDouble::cgHighlightSat, PrDouble::cgHighlightLum};
    case 4: return WheelFields{PrDouble::cgGlobalHue, PrDouble::cgGlobalSat, PrDouble::cgGlobalLum};
    default: return std::nullopt;
  }
}

}  // namespace

QString prCgWheelName(int wheel) {
  switch (wheel) {
    case 1: return QStringLiteral("阴影");
    case 2: return QStringLiteral("中间调");
    case 3: return QStringLiteral("高光");
    case 4: return QStringLiteral("全局");
    // Tab 0 of the section relies on this empty name to show its icon alone.
    default: return {};
  }
}

double prCgHue(const PrAdjustState& s, int wheel) {
  const auto f = fieldsOf(wheel);
  return f ? s.doubleAt(f->hue) : 0.0;
}
double prCgSat(const PrAdjustState& s, int wheel) {
  const auto f = fieldsOf(wheel);
  return f ? s.doubleAt(f->sat) : 0.0;
}
double prCgLum(const PrAdjustState& s, int wheel) {
  const auto f = fieldsOf(wheel);
  return f ? s.doubleAt(f->lum) : 0.0;
}

PrAdjustState prCopyWithCgWheel(const PrAdjustState& s, int wheel, double hue, double saturation) {
  const auto f = fieldsOf(wheel);
  if (!f) return s;
  return s.copyWith(PrAdjustEdit().setDouble(f->hue, hue).setDouble(f->sat, saturation));
}

PrAdjustState prCopyWithCgLum(const PrAdjustState& s, int wheel, double luminance) {
  const auto f = fieldsOf(wheel);
  if (!f) return s;
  return s.copyWith(PrAdjustEdit().setDouble(f->lum, luminance));
}

PrAdjustState prCopyWithResetCgWheel(const PrAdjustState& s, int wheel) {
  const auto f = fieldsOf(wheel);
  if (!f) return s;
  return s.copyWith(PrAdjustEdit().setDouble(f->hue, 0).setDouble(f->sat, 0).setDouble(f->lum, 0));
}

// With side 180 the reach is 76.5, so a pointer at (128.25, 90) gives hue 90 and saturation 0.5.
PrCgHueSat prCgWheelHueSat(QPointF pos, double side) {
  const double dx = pos.x() - side / 2, dy = pos.y() - side / 2;
  double hue = std::fmod(std::atan2(dy, dx) * 180 / std::numbers::pi + 90, 360.0);
  if (hue < 0) hue += 360;
  if (hue >= 360) hue = 0;
  const double reach = 0.85 * side / 2;
  // Beyond the reach saturation stays at 1, so a drag may leave the disc; a side of 0 would
  // otherwise divide by zero.
  const double saturation = reach > 0 ? std::clamp(std::hypot(dx, dy) / reach, 0.0, 1.0) : 0.0;
  return {hue, saturation};
}

QString prCgReadout(const PrAdjustState& s, int wheel) {
  // Halves round away from zero; a value that is no number reads 0.
  const auto whole = [](double v) { return QString::number(std::isfinite(v) ? std::lround(v) : 0L); };
  // Saturation is held as a fraction, so 0.456 reads 46%.
  return prCgWheelName(wheel) + QStringLiteral("  H: ") + whole(prCgHue(s, wheel)) + QStringLiteral("°  S: ") +
         whole(prCgSat(s, wheel) * 100) + QStringLiteral("%");
}

}  // namespace zv
