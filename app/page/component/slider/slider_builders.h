// The standard slider variants and the help icon after a slider's label.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "page/component/slider/custom_slider.h"

namespace zv {

// 0..1 from the left.
CustomSlider* buildParameterSlider(const QString& label, std::function<void(double)> onChanged,
                                   std::function<void()> onChangeEnd, double value,
                                   std::optional<double> defaultValue = std::nullopt, bool disabled = false);
// -1..1 from the centre.
CustomSlider* buildBidirectionalSlider(bool disabled, const QString& label, std::function<void(double)> onChanged,
                                       std::function<void()> onChangeEnd, double value,
                                       std::optional<double> defaultValue = std::nullopt);
// -1..1 from the centre on a gradient track.
CustomSlider* buildGradientBidirectionalSlider(bool disabled, const QList<QColor>& gradientColors, const QString& label,
                                               std::function<void(double)> onChanged,
                                               std::function<void()> onChangeEnd, double value,
                                               std::optional<double> defaultValue = std::nullopt);
// A small round help icon whose tooltip shows [text] after 250 ms, for up to 20 s.
QWidget* sliderHelpIcon(const QString& text);

}  // namespace zv
