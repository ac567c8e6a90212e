// A named copy of every adjustment of a photo except its crop, stored as one
// row of pr_presets (one column per field in snake case).
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <vector>

#include "data/portrait_retouch/pr_adjust_state.h"

namespace zv {

struct PrPreset {
  qint64 id = 0;
  QString name;
  PrAdjustState state;  // crop at its defaults, body skin values mirror the face ones

  // One row (column name to value). Throws StateError when id, name or
  // created_at is missing or NULL, or a column holds a value of another kind.
  static PrPreset fromMap(const QVariantMap& row);
  // The row to insert: name, the 179 adjustment columns and created_at (now).
  static QVariantMap stateToMap(const QString& name, const PrAdjustState& state);
  // A stored curve; the identity curve for NULL, empty text or any piece that
  // is not a number.
  static std::vector<double> parsePoints(const QVariant& text);
  static QString pointsToString(const std::vector<double>& points);
  // The column of a state field (none for crop fields).
  static QString columnOf(const PrFieldInfo& field);
};

}  // namespace zv
