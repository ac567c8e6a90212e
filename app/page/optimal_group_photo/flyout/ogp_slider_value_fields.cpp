/*
 * Installs matching format and parse functions on a slider configuration. The parsers return
 * nullopt when ogpTypedNumber reads no number, and the expression variant hands the crop_factor
 * key to the crop-scale pair.
 */
#include "page/optimal_group_photo/flyout/ogp_slider_value_fields.h"

#include <cmath>

#include "data/optimal_group_photo/ogp_defaults.h"

namespace zv::ogp {

void ogpUsePercentField(CustomSliderConfig& config) {
  // 0.35 shows as "35" and a typed 35 is read back as 0.35; a typed 150 leaves the parser as 1.5.
  config.formatValue = [](double v) { return QString::number(qRound64(v * 100)); };
  config.parseValue = [](const QString& text) -> std::optional<double> {
    const std::optional<double> v = ogpTypedNumber(text);
    if (!v) return std::nullopt;
    return *v / 100;
  };
}

void ogpUseCropScaleField(CustomSliderConfig& config) {
  config.formatValue = [](double v) { return QString::number(v, 'f', 1); };
  config.parseValue = [](const QString& text) -> std::optional<double> {
    const std::optional<double> v = ogpTypedNumber(text);
    if (!v) return std::nullopt;
    return ogpClampCropScale(*v);
  };
}

void ogpUseExpressionField(CustomSliderConfig& config, const OgpExpressionSliderDef& def) {
  if (def.key == QLatin1String("crop_factor")) {
    ogpUseCropScaleField(config);
    return;
  }
  // def is captured by value, so the formatter outlives the caller's reference.
  config.formatValue = [def](double v) { return ogpExpressionSliderValueText(def, v); };
  config.parseValue = [](const QString& text) { return ogpTypedNumber(text); };
}

}  // namespace zv::ogp
