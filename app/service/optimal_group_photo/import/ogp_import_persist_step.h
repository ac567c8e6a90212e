#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include "service/optimal_group_photo/import/ogp_import_analyzer.h"
#include "service/optimal_group_photo/import/ogp_import_plan.h"
#include "zorvik/bridge/records.hpp"

namespace zv {
class SqliteConnection;
}

namespace zv::ogp {

// Everything the write transaction of an import needs, copied so that it
// can run on the database worker.
struct OgpImportPersistInput {
  qint64 projectId = 0;
  OgpImportPlan plan;
  OgpImageAnalyzeResult analysed;
  bridge::ClusterResult clusterResult;
  QHash<QString, QString> sourcePathByWorking;
  // New photos the engine could not open: they are not stored.
  QSet<QString> unreadablePaths;
  std::shared_ptr<std::atomic_bool> cancelled;
  // Called on the worker; the caller posts it to the progress.
  std::function<void(const QString& phase)> onPhase;
  std::function<void(const char* checkpoint)> onCheckpoint;
};

// The new photos, all faces, the clusters, the carried replacement pairs and
// the eye states in one transaction on `c`. False when the import was
// cancelled inside it (everything rolled back); other errors roll back and
// propagate.
bool persistOgpImport(SqliteConnection& c, const OgpImportPersistInput& in);

}  // namespace zv::ogp
