/*
 * Feeds picked photos, a picked folder and dropped paths into one coroutine, importImages, by way
 * of the callback from importAction. That coroutine filters the paths, runs the import service
 * behind the dialog and turns the result into a notice, an event or the changed signal. The pick
 * and UI hooks have to be set before an import starts; without openImportDialog nothing is
 * imported.
 */
#include "controller/optimal_group_photo/ogp_uncluster_controller.h"

#include "data/database.h"
#include "service/errors/error_format.h"
#include "service/native/face_cluster_service.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/import/ogp_image_import_service.h"
#include "utils/data_errors.h"
#include "utils/event_bus.h"
#include "utils/exception_text.h"

#include <QDebug>
#include "utils/import_path_filter.h"

namespace zv::ogp {

OgpUnclusterController::OgpUnclusterController(OgpProject project, OgpImportEngines engines, AppDatabase* database,
                                               QObject* parent)
    : QObject(parent),
      project_(std::move(project)),
      engines_(std::move(engines)),
      db_(database ? *database : AppDatabase::instance()) {
  // Filled in here so that onClose and importImages can dereference both engines without a null
  // check.
  if (!engines_.groupPhoto) engines_.groupPhoto = std::make_shared<OptimalGroupPhotoService>();
  if (!engines_.faces) engines_.faces = std::make_shared<FaceClusterService>();
}

OgpUnclusterController::~OgpUnclusterController() = default;

PhotoImportAction OgpUnclusterController::importAction() {
  return [this](QStringList paths) { return QFuture<void>(importImages(std::move(paths))); };
}

QFuture<void> OgpUnclusterController::selectPhotos() { return importPickedPhotos(pick_hooks_, importAction()); }

QFuture<void> OgpUnclusterController::selectFolder() {
  return importPickedFolder(pick_hooks_, kDropExtOgp(), importAction());
}

QFuture<void> OgpUnclusterController::importFromDroppedImagePaths(QStringList paths) {
  return importDroppedPaths(std::move(paths), importAction());
}

void OgpUnclusterController::onClose() {
  // Fire and forget: a failed cancel leaves nothing to undo.
  try {
    engines_.groupPhoto->cancelImportTasks();
    engines_.faces->cancelAllFaceTasks();
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP cancel import tasks: ") + errorText(e);
  }
}

AsyncTask<void> OgpUnclusterController::importImages(QStringList paths) {
  QStringList kept;
  for (const QString& p : paths) {
    // Judges the file's own name only; folders above it do not count here.
    if (!shouldSkipFileByName(p)) kept << normalizeImportPath(p);
  }
  // Ends quietly when no path is left: no dialog, no notice, no changed signal.
  if (kept.isEmpty() || !ui_hooks_.openImportDialog) co_return;
  // The engines outlive this call even if the controller goes first.
  OgpImportEngines engines = engines_;
  OgpImageImportService service(project_.id, db_, *engines.groupPhoto, *engines.faces);
  const qint64 projectId = project_.id;
  // Holds its own share of the engine, so a cancel from the dialog does not depend on the
  // controller. Standard exceptions stop here and do not reach the dialog's code.
  std::function<void()> cancelEngine = [groupPhoto = engines.groupPhoto] {
    try {
      groupPhoto->cancelImportTasks();
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("OGP cancel import tasks: ") + errorText(e);
    }
  };
  // Named first: GCC 12 destroys temporaries of a co_await twice.
  QFuture<std::optional<OgpImageImportOutcome>> running =
      ogpRunImportWithDialog(ui_hooks_, kept, std::move(cancelEngine), &service);
  std::optional<OgpImageImportOutcome> outcome;
  std::exception_ptr failure;
  try {
    outcome = co_await running;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The dialog has closed; without a word the photographer would not know
    // that nothing was imported.
    qWarning().noquote() << QStringLiteral("OGP 导入失败: ") + exceptionText(failure);
    if (ui_hooks_.showNotice) {
      ui_hooks_.showNotice({OgpNotice::Severity::error, QStringLiteral("导入失败"), formatUserError(failure)});
    }
    // The failure has been told, so the returned future finishes normally; last_outcome_ keeps the
    // result of an earlier run and changed is not emitted.
    co_return;
  }
  if (!outcome) co_return;
  last_outcome_ = outcome;
  // A cancelled or failed outcome is still stored and followed by changed, but only a success is
  // announced on the bus, with the project id as payload.
  if (outcome->kind == OgpImageImportOutcome::Kind::success) {
    bus().emitEvent(QString::fromLatin1(events::kOgpImagesImported), projectId);
  }
  emit changed();
}

}  // namespace zv::ogp

#include "moc_ogp_uncluster_controller.cpp"
