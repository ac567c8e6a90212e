#pragma once

#include <QFuture>
#include <QObject>
#include <QStringList>

#include <memory>

#include "controller/optimal_group_photo/ogp_import_dialog_runner.h"
#include "controller/photo_import/photo_import_entry.h"
#include "data/optimal_group_photo/ogp_records.h"
#include "service/model/async_task.h"

namespace zv {
class AppDatabase;
class FaceClusterService;
class OptimalGroupPhotoService;
}  // namespace zv

namespace zv::ogp {

// The engines an import of one project uses; none: fresh instances.
struct OgpImportEngines {
  std::shared_ptr<OptimalGroupPhotoService> groupPhoto;
  std::shared_ptr<FaceClusterService> faces;
};

// The imports of one open group-photo project: picked files, a picked
// folder, dropped paths. Each runs behind the progress dialog and a success
// announces ogp_images_imported. changed() follows every import.
class OgpUnclusterController : public QObject {
  Q_OBJECT
 public:
  OgpUnclusterController(OgpProject project, OgpImportEngines engines = {}, AppDatabase* database = nullptr,
                         QObject* parent = nullptr);
  ~OgpUnclusterController() override;

  void setPickHooks(PhotoPickHooks hooks) { pick_hooks_ = std::move(hooks); }
  void setUiHooks(OgpImportUiHooks hooks) { ui_hooks_ = std::move(hooks); }

  QFuture<void> selectPhotos();
  QFuture<void> selectFolder();
  QFuture<void> importFromDroppedImagePaths(QStringList paths);
  // Tells the engine to stop its imports and face tasks, without waiting.
  void onClose();

  const OgpProject& project() const { return project_; }
  // The outcome of the last import that ran (tests).
  const std::optional<OgpImageImportOutcome>& lastOutcome() const { return last_outcome_; }

 signals:
  void changed();

 private:
  AsyncTask<void> importImages(QStringList paths);
  PhotoImportAction importAction();

  OgpProject project_;
  OgpImportEngines engines_;
  AppDatabase& db_;
  PhotoPickHooks pick_hooks_;
  OgpImportUiHooks ui_hooks_;
  std::optional<OgpImageImportOutcome> last_outcome_;
};

}  // namespace zv::ogp
