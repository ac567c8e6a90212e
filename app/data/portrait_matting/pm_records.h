#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

#include "data/image_row_columns.h"
#include "data/project_row_columns.h"

namespace zv {

// One pm_projects row. The photos stay where the photographer keeps them;
// the project folder holds only the preview cache ("cache"). fromMap throws
// StateError for a required column that is missing, null or of another type.
struct PmProject : ProjectRowColumns<int, qint64> {
  static PmProject fromMap(const QVariantMap& row);
  // All seven columns, id included.
  QVariantMap toMap() const;

  using Changes = ProjectRowChanges<qint64>;
  PmProject copyWith(const Changes& changes) const;
  bool operator==(const PmProject&) const = default;
};

// One pm_images row with the photo's matting settings. The import time
// orders the photos but is not kept in the record.
struct PmImage : ImageRowColumns {
  int backgroundIndex = 0;
  double edgeAdjust = 0;
  double subjectOffsetX = 0;
  double subjectOffsetY = 0;
  double subjectScale = 1;
  bool hasPreview = false;
  double previewEdgeAdjust = 0;
  bool idPhotoCropEnabled = false;
  QString idPhotoSpecId;

  static PmImage fromMap(const QVariantMap& row);
  // The cached preview was made with the edge value now set.
  bool previewValid() const { return hasPreview && previewEdgeAdjust == edgeAdjust; }
  bool operator==(const PmImage&) const = default;
};

}  // namespace zv
