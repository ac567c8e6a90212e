#pragma once

#include <QJsonObject>
#include <QString>

#include "zorvik/bridge/records.hpp"

namespace zv::ogp {

using bridge::OgpExpressionControls;

OgpExpressionControls defaultOgpExpressionControls();
// The 14 keys in wire order, each a real number (the column expression_controls_json).
QJsonObject ogpExpressionControlsToJson(const OgpExpressionControls& controls);
// The same as JSON text with the keys in wire order (a QJsonObject would
// sort them), every number written as a real.
QString ogpExpressionControlsToJsonText(const OgpExpressionControls& controls);
// Missing keys read 0 (crop_factor: 2.3, normalised); `wink` of earlier
// versions stands in for a missing `wink_right`. StateError for a value
// that is not a number.
OgpExpressionControls ogpExpressionControlsFromJson(const QJsonObject& map);
// The named control; 0 for a key outside the table.
double readExpressionControlValue(const OgpExpressionControls& controls, const QString& key);
// A copy with one control set; crop_factor is clamped; unknown keys change nothing.
OgpExpressionControls writeExpressionControlValue(const OgpExpressionControls& controls, const QString& key,
                                                  double value);

}  // namespace zv::ogp
