#include "controller/pick_photo/pp_pick_project_hand_over.h"

#include "controller/pick_photo/pp_project_controller.h"
#include "data/database.h"
#include "data/pick_photo/pp_project_repository.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "utils/data_errors.h"
#include "utils/event_bus.h"

namespace zv {

namespace {

PpPickProjectHandOver::PageOpener& ppHandOverOpener() {
  static PpPickProjectHandOver::PageOpener opener;
  return opener;
}

PpPickProjectHandOver::ListFinder& ppHandOverList() {
  static PpPickProjectHandOver::ListFinder finder;
  return finder;
}

}  // namespace

PpPickProjectHandOver::PpPickProjectHandOver(AppDatabase* database) : database_(database) {}

void PpPickProjectHandOver::setPageOpener(PageOpener opener) { ppHandOverOpener() = std::move(opener); }

void PpPickProjectHandOver::setListFinder(ListFinder finder) { ppHandOverList() = std::move(finder); }

QFuture<qint64> PpPickProjectHandOver::createFromFolder(const QString& name, const QString& folder) {
  return create(name, folder);
}

AsyncTask<qint64> PpPickProjectHandOver::create(QString name, QString folder) {
  AppDatabase& db = database_ ? *database_ : AppDatabase::instance();
  PpProjectRepository projects(db);
  PpSettingsRepository settings(db);
  QFuture<qint64> created = projects.createProject(name, folder, std::nullopt);
  const qint64 id = co_await created;
  QFuture<qint64> preset = settings.getDefaultPickPresetId();
  const qint64 presetId = co_await preset;
  QFuture<PpProjectSettings> made = settings.createProjectSettingsFromPickPreset(id, presetId);
  co_await made;
  QFuture<std::optional<PpProject>> read = projects.getProject(id);
  const std::optional<PpProject> project = co_await read;
  if (project) made_.insert(id, *project);
  PpProjectController* list = ppHandOverList() ? ppHandOverList()() : nullptr;
  if (list) {
    QFuture<void> reload = list->loadProjects();
    co_await reload;
  } else {
    EventBus::instance().emitEvent(QLatin1String(events::kPpProjectUpdated), id);
  }
  co_return id;
}

bool PpPickProjectHandOver::openPickPage(qint64 projectId) {
  const auto it = made_.constFind(projectId);
  if (it == made_.constEnd() || !ppHandOverOpener()) return false;
  ppHandOverOpener()(*it);
  return true;
}

PpPickProjectHandOver& processPickProjectHandOver() {
  static PpPickProjectHandOver handOver;
  return handOver;
}

}  // namespace zv
