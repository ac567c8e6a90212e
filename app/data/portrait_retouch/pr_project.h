#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

#include "data/project_row_columns.h"

namespace zv {

// One pr_projects row. Photos stay where the photographer keeps them; the
// project folder holds only sidecars ("xmp") and caches ("cache").
// fromMap throws StateError for a required column that is missing, null or
// of another type.
struct PrProject : ProjectRowColumns<int, int> {
  // What copyWith changes: the shared columns and the page's own.
  struct Changes {
    RowChanges row;
    std::optional<int> currentPanel;
    std::optional<bool> realtimeColorAdjust;
  };

  int currentPanel = 1;
  bool realtimeColorAdjust = false;

  static PrProject fromMap(const QVariantMap& row);
  // All nine columns, id included; the flag as 1 or 0.
  QVariantMap toMap() const;
  // id, createdAt and imageCount are always carried over.
  PrProject copyWith(const Changes& changes) const;
  bool operator==(const PrProject&) const = default;
};

// One pr_images row: a photo referenced where it lies. The import time
// (created_at) orders the photos but is not kept in the record.
struct PrImage {
  qint64 id = 0;
  qint64 projectId = 0;
  QString path;
  std::optional<qint64> fileSize;
  std::optional<qint64> shootTimeMs;

  static PrImage fromMap(const QVariantMap& row);
  bool operator==(const PrImage&) const = default;
};

}  // namespace zv
