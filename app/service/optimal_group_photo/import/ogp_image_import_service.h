#pragma once

#include <QFuture>
#include <QStringList>

#include "service/model/async_task.h"
#include "service/optimal_group_photo/import/ogp_import_types.h"

namespace zv {
class AppDatabase;
class FaceClusterService;
class OptimalGroupPhotoService;
}  // namespace zv

namespace zv::ogp {

// Adds photo files to one group-photo project: drops those it holds, has
// the engine analyse the rest (RAW files through working JPEGs in the
// project's cache folder) in one batch, clusters the project's faces and
// stores everything in one transaction. Emits no event.
class OgpImageImportService {
 public:
  OgpImageImportService(qint64 projectId, AppDatabase& db, OptimalGroupPhotoService& engine, FaceClusterService& faces);

  // Failures of the import arrive as outcomes; database errors inside the
  // transaction propagate (everything rolled back).
  QFuture<OgpImageImportOutcome> importPaths(QStringList paths, OgpImageImportSession* session);
  QFuture<OgpImageImportBatch> prepareBatch(QStringList paths);

 private:
  AsyncTask<OgpImageImportOutcome> run(QStringList paths, OgpImageImportSession* session);

  qint64 project_id_;
  AppDatabase& db_;
  OptimalGroupPhotoService& engine_;
  FaceClusterService& faces_;
};

}  // namespace zv::ogp
