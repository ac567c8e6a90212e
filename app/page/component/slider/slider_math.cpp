/*
 * Converts between values, track ratios, pixels and text without keeping state. Painting goes from
 * value to ratio, mouse input from pixel to ratio to value.
 */
#include "page/component/slider/slider_math.h"

#include <algorithm>
#include <cmath>

namespace zv {

// Zero sits at 0.5 and each side has its own scale: for -1..3, 1.5 gives 0.75 and -0.5 gives 0.25.
// A side without extent stays at 0.5, which avoids dividing by zero.
double bidirectionalSliderRatio(double value, double min, double max) {
  if (value >= 0) return max > 0 ? 0.5 + 0.5 * std::clamp(value / max, 0.0, 1.0) : 0.5;
  return min < 0 ? 0.5 - 0.5 * std::clamp(value / min, 0.0, 1.0) : 0.5;
}

double bidirectionalSliderValue(double ratio, double min, double max) {
  const double r = std::clamp(ratio, 0.0, 1.0);
  if (r > 0.5) return max > 0 ? max * (r - 0.5) * 2 : 0;
  return min < 0 ? min * (1 - 2 * r) : 0;
}

double sliderValueToRatio(double value, double min, double max, bool bidirectional) {
  if (bidirectional) return bidirectionalSliderRatio(value, min, max);
  // Needs max different from min, and is not clamped.
  return (value - min) / (max - min);
}

double sliderRatioToValue(double ratio, double min, double max, bool bidirectional) {
  if (bidirectional) return bidirectionalSliderValue(ratio, min, max);
  return min + ratio * (max - min);
}

double sliderPositionToRatio(double x, double width) {
  return std::clamp((x - 6) / std::max(width - 12, 1.0), 0.0, 1.0);
}

QString sliderDisplayValue(double value, const SliderFormat& formatValue) {
  if (formatValue) return formatValue(value);
  // Cuts towards zero: 0.257 shows as 25.
  return QString::number(static_cast<long long>(std::trunc(value * 100)));
}

std::optional<double> sliderParseRawValue(const QString& text, double min, double max, const SliderParse& parseValue,
                                          bool hasFormatValue) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  if (parseValue) {
    auto v = parseValue(t);
    if (!v) return std::nullopt;
    return std::clamp(*v, min, max);
  }
  bool ok = false;
  double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  // Undoes the default display's factor of 100: "50" means 0.5.
  if (!hasFormatValue) v /= 100;
  return std::clamp(v, min, max);
}

}  // namespace zv
