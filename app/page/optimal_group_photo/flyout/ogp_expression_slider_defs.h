// The fourteen expression controls of the face editor: ranges, defaults and
// help texts, how their value fields read and show numbers, and when two
// sets of controls count as different.
#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "data/optimal_group_photo/ogp_expression_edit.h"

namespace zv::ogp {

// Expression controls and crop scales compare within this.
inline constexpr double kOgpExpressionControlTolerance = 1e-6;
// Weights and the face sharpness compare within this.
inline constexpr double kOgpWeightTolerance = 1e-9;

struct OgpExpressionSliderDef {
  QString key;  // a key of the stored controls, e.g. "smile"
  QString label;
  double min = 0;
  double max = 0;
  double step = 0;  // decides the decimals shown; dragging is continuous
  QString help;
  double defaultValue = 0;
};

struct OgpExpressionSliderGroup {
  QString title;  // empty for the untitled first group
  QList<OgpExpressionSliderDef> sliders;
};

// The seven groups of the slider column, in order.
QList<OgpExpressionSliderGroup> ogpExpressionSliderGroups();
// All fourteen definitions in group order.
QList<OgpExpressionSliderDef> kOgpExpressionEditSliders();

// True when any of the fourteen values (crop_factor included) differs by
// more than kOgpExpressionControlTolerance.
bool ogpExpressionControlsDirty(const OgpExpressionControls& a, const OgpExpressionControls& b);
// True when any of the thirteen expression values is not exactly its
// default (a NaN counts as different): only then does a preview need the
// expression model; otherwise the plain aligned crop shows it.
bool ogpExpressionControlsNeedOnnxPreview(const OgpExpressionControls& controls);

// Value-field text of a definition: whole numbers for a step of 1 or more,
// one decimal above 0.01, else two.
QString ogpExpressionSliderValueText(const OgpExpressionSliderDef& def, double value);

// A typed number; none for empty text or text that is not a finite number.
std::optional<double> ogpTypedNumber(const QString& text);

}  // namespace zv::ogp
