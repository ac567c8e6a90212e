/*
 * Builds the progress dialogs for a project's long tasks and ties their cancel buttons to the
 * matching controller methods. Most are wrapped in hooks that the controller calls when a task
 * needs its dialog; the export dialog is opened directly by the page. The event dialogs pair a
 * progress spec for one event type with the project id.
 */
#include "page/face_cluster/fc_progress_dialog_hooks.h"

#include "controller/face_cluster/fc_project_detail_controller.h"
#include "page/component/face_cluster/fc_event_progress_dialog.h"
#include "page/component/face_cluster/fc_scene_split_progress_dialog.h"

#include <QPointer>
#include <QWidget>

namespace zv::fc {

namespace {

// A cancel that reaches the controller only while it exists.
template <typename Cancel>
std::function<void()> cancelOn(FcProjectDetailController* controller, Cancel cancel) {
  // The dialog can stay open after the controller is deleted; the guarded pointer then turns a
  // click on cancel into a no-op.
  QPointer<FcProjectDetailController> c(controller);
  return [c, cancel] {
    if (c) (c.data()->*cancel)();
  };
}

}  // namespace

void installProgressDialogHooks(FcDetailViewHooks& hooks, QWidget* page, FcProjectDetailController* controller) {
  QPointer<QWidget> p(page);
  // The id is read once here, so the hooks keep reporting on the project the controller had at
  // installation.
  const qint64 projectId = controller->project().id;
  // The raw controller pointer becomes a guarded one when the hook runs, so the hook must be
  // called while the controller lives. The page hands the hooks to this same controller.
  hooks.openClusterProgressDialog = [p, controller, projectId] {
    if (!p) return;
    showFcEventProgressDialog(p, new FcEventProgressDialog(clusterProgressSpec<FcClusterProgressEvent>(), projectId,
                                                           cancelOn(controller, &FcProjectDetailController::cancelClustering)));
  };
  hooks.openTargetPersonImportProgressDialog = [p, controller, projectId](std::function<void()> onComplete) {
    if (!p) return;
    showFcEventProgressDialog(
        p, new FcEventProgressDialog(targetPersonImportProgressSpec<FcTargetPersonImportProgressEvent>(), projectId,
                                     cancelOn(controller, &FcProjectDetailController::cancelImportTargetPerson),
                                     std::move(onComplete)));
  };
  hooks.openOcrNamingProgressDialog = [p, controller, projectId] {
    if (!p) return;
    showFcEventProgressDialog(p, new FcEventProgressDialog(ocrAutoNameProgressSpec<FcOcrAutoNameProgressEvent>(),
                                                           projectId,
                                                           cancelOn(controller, &FcProjectDetailController::cancelOcrAutoNaming)));
  };
  // The caller supplies the progress stream and the finishing step and gets the dialog's future
  // back, so no project id or cancel method is bound here.
  hooks.showSceneSplitProgress = [p](QFuture<bridge::ClusterProgress> stream, std::function<QFuture<void>()> onFinish) {
    return showFcSceneSplitProgressDialog(p, std::move(stream), std::move(onFinish));
  };
}

void openExportProgressDialog(QWidget* page, FcProjectDetailController* controller) {
  showFcEventProgressDialog(page, new FcEventProgressDialog(exportProgressSpec<FcExportProgressEvent>(),
                                                            controller->project().id,
                                                            cancelOn(controller, &FcProjectDetailController::cancelExport)));
}

}  // namespace zv::fc
