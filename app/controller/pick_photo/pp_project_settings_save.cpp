/*
 * Saves a project's edited settings and carries their effects to the customers' pages and to an
 * open pick page. Each coroutine writes to the store first, then looks the page up in the registry
 * by project id. Switching pass mode runs the plain save, then resets every photo either through
 * the open page or directly in the store, where the phase is worked out from the reset's count.
 */
#include "controller/pick_photo/pp_project_settings_save.h"

#include <QtConcurrent>

#include "controller/pick_photo/pick_photo_controller_registry.h"
#include "data/database.h"
#include "data/pick_photo/pp_image_repository.h"
#include "data/pick_photo/pp_project_repository.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "service/pick_photo/pick_server_bridge.h"
#include "utils/app_paths.h"
#include "utils/event_bus.h"

namespace zv {

AsyncTask<void> ppSaveProjectSettings(AppDatabase& db, PpProjectSettings& settings) {
  const qint64 projectId = settings.projectId;
  // Copied before the first co_await, so nothing after the write depends on the caller's record,
  // which is held only by reference.
  const PpPickRules rules = settings;
  PpSettingsRepository repo(db);
  QFuture<void> written = repo.updateProjectSettings(settings);
  co_await written;
  PickServerBridge::afterProjectStructureChange(projectId);
  PickPhotoController* controller = pickPhotoControllers().findFor(projectId);
  if (!controller || controller->isDisposed()) co_return;
  // The page can be deleted while the worker resolves the folder, so from here on it is reached
  // only through this pointer, tested again after the wait.
  QPointer<PickPhotoController> guarded(controller);
  if (controller->mutableSettings()) {
    // Only the edited rules: the page's own columns stay as the page has them.
    static_cast<PpPickRules&>(*controller->mutableSettings()) = rules;
  }
  controller->setPickModes(rules.pickMode, rules.isPassMode > 0);
  const PpProject project = controller->project();
  // The project is captured by value, so the worker thread never touches the page.
  QFuture<QString> resolved =
      QtConcurrent::run([project] { return AppPaths::getPpProjectWatermarkDir(project.id, project.name); });
  const QString folder = co_await resolved;
  if (!guarded || guarded->isDisposed()) co_return;
  guarded->setWatermarkDir(folder);
  guarded->syncSelectedUpsellPackagesFromProjectSettings();
  emit guarded->changed();
}

// With 0 photos nothing can be picked, so waiting stays waiting and picking falls back to waiting
// even for status 1. A phase other than these two goes to picking whatever the status.
int ppPhaseAfterStatusReset(int phase, int status, int photoCount) {
  const bool active = status == 1 && photoCount > 0;
  if (phase == kPpPhaseWaiting) return active ? kPpPhasePicking : phase;
  if (phase == kPpPhasePicking) return active ? phase : kPpPhaseWaiting;
  return kPpPhasePicking;
}

AsyncTask<void> ppSwitchProjectPassMode(AppDatabase& db, PpProjectSettings& settings, bool on) {
  const qint64 projectId = settings.projectId;
  settings.isPassMode = on ? 1 : 0;
  co_await ppSaveProjectSettings(db, settings);
  const int status = on ? 1 : 0;
  // Looked up afresh, since the page may have opened or closed during the save.
  if (PickPhotoController* controller = pickPhotoControllers().findFor(projectId)) {
    controller->changeCondition(on ? 1 : 0);
    controller->setPickModes(controller->pickMode(), on);
    co_await controller->setAllStatus(status);
    co_return;
  }
  PpImageRepository images(db);
  QFuture<int> reset = images.setProjectStatuses(projectId, status);
  // The number returned by the reset stands in for the photo count in the phase rule.
  const int count = co_await reset;
  PpProjectRepository projects(db);
  QFuture<std::optional<PpProject>> read = projects.getProject(projectId);
  const std::optional<PpProject> project = co_await read;
  if (project) {
    const int phase = ppPhaseAfterStatusReset(project->pickPhase, status, count);
    if (phase != project->pickPhase) {
      QFuture<void> phased = projects.updatePickPhase(projectId, phase);
      co_await phased;
      bus().emitEvent(QLatin1String(events::kPpProjectUpdated), projectId);
    }
  }
  // The save already sent the project once, but before the photos and phase changed; this second
  // call follows those writes.
  PickServerBridge::afterProjectStructureChange(projectId);
}

}  // namespace zv
