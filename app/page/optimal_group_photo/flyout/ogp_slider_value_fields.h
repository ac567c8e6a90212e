// The value fields of the face flyout's sliders: 0..1 weights as whole
// percentages, crop scales with one decimal, expression controls by their
// step. Each fills the format and parse members of a slider configuration;
// text that is no number is ignored, and the slider clamps what is read.
#pragma once

#include "page/component/slider/custom_slider.h"
#include "page/optimal_group_photo/flyout/ogp_expression_slider_defs.h"

namespace zv::ogp {

// Shows the value times 100 rounded ("35"); reads a number divided by 100.
void ogpUsePercentField(CustomSliderConfig& config);
// Shows one decimal ("2.3"); reads a number clamped to 1.5..2.8.
void ogpUseCropScaleField(CustomSliderConfig& config);
// Shows the decimals of the definition's step; reads a number as it is.
void ogpUseExpressionField(CustomSliderConfig& config, const OgpExpressionSliderDef& def);

}  // namespace zv::ogp
