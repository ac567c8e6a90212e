// The columns a tool's images table starts with: id, project_id and path. A
// tool's photo record derives from it and reads its own columns after these.
#pragma once

#include <QString>
#include <QVariantMap>

#include "data/face_cluster/fc_row_reader.h"

namespace zv {

struct ImageRowColumns {
  qint64 id = 0;
  qint64 projectId = 0;
  QString path;

  bool operator==(const ImageRowColumns&) const = default;

 protected:
  // Throws StateError for a column that is missing, null or of another type.
  void readColumns(const QVariantMap& row) {
    id = fc::requireInt(row, "id");
    projectId = fc::requireInt(row, "project_id");
    path = fc::requireText(row, "path");
  }
};

}  // namespace zv
