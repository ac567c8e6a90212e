#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "data/optimal_group_photo/ogp_records.h"

namespace zv {
class SqliteConnection;
}

namespace zv::ogp {

// The working JPEG of a camera RAW photo, else the normalised path.
QString ogpImportPipelinePath(const QString& projectFolder, const QString& path);
// Normalised working JPEG → normalised RAW path, for the RAW files among `paths`.
QHash<QString, QString> ogpSourcePathByWorking(const QString& projectFolder, const QStringList& paths);

// What one import analyses and clusters.
struct OgpImportPlan {
  QList<OgpImageModel> existingImages;  // live photos, display order
  QStringList newPaths;                 // engine paths, normalised
  QStringList analyzePaths;
  bool incremental = false;
  QHash<qint64, QList<OgpFaceModel>> facesByImageId;  // ascending face id
  std::optional<QHash<qint64, QList<OgpFaceModel>>> cachedFacesByImageId;
  bool detectClosedEyes = true;

  // The existing photos analysed again (a full import only).
  QStringList backgroundAnalyzePaths() const;
  QStringList clusterPathsInOrder() const;

  // All reads on `c`.
  static OgpImportPlan resolve(SqliteConnection& c, qint64 projectId, const QStringList& newPaths);
};

}  // namespace zv::ogp
