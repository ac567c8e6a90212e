#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

#include "data/image_row_columns.h"
#include "data/project_row_columns.h"

namespace zv {

// One ip_projects row. The photos stay where the photographer keeps them;
// the project folder holds their edit files ("edits") and preview JPEGs
// ("cache"). fromMap throws StateError for a required column that is
// missing, null or of another type.
struct IpProject : ProjectRowColumns<qint64, qint64> {
  // What copyWith changes: the shared columns and the brush's size.
  struct Changes {
    RowChanges row;
    std::optional<double> brushRatio;
  };

  static constexpr double kDefaultBrushRatio = 0.15;

  double brushRatio = kDefaultBrushRatio;

  static IpProject fromMap(const QVariantMap& row);
  // All eight columns, id included.
  QVariantMap toMap() const;
  // id, createdAt and imageCount are always carried over.
  IpProject copyWith(const Changes& changes) const;
  bool operator==(const IpProject&) const = default;
};

// One ip_images row.
struct IpImage : ImageRowColumns {
  std::optional<qint64> fileSize;
  qint64 createdAt = 0;

  static IpImage fromMap(const QVariantMap& row);
  bool operator==(const IpImage&) const = default;
};

}  // namespace zv
