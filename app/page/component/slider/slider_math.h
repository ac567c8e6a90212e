// Value, track ratio and text conversions of the parameter slider.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace zv {

// Zero always sits in the middle; each half is scaled on its own.
double bidirectionalSliderRatio(double value, double min, double max);
double bidirectionalSliderValue(double ratio, double min, double max);

double sliderValueToRatio(double value, double min, double max, bool bidirectional);
double sliderRatioToValue(double ratio, double min, double max, bool bidirectional);
// Pointer x in a track area of width W: clamp((x - 6) / max(W - 12, 1), 0, 1).
double sliderPositionToRatio(double x, double width);

using SliderFormat = std::function<QString(double)>;
using SliderParse = std::function<std::optional<double>(const QString&)>;

// formatValue(value), or value x 100 truncated toward zero ("25" for 0.256).
QString sliderDisplayValue(double value, const SliderFormat& formatValue);
// Typed text to a value clamped to [min, max]; none for empty or bad text.
// Without parseValue a number is a percentage unless formatValue is given.
std::optional<double> sliderParseRawValue(const QString& text, double min, double max, const SliderParse& parseValue,
                                          bool hasFormatValue);

}  // namespace zv
