/*
 * Keeps a list of pick projects and their covers in memory in step with the database. onInit
 * subscribes to the project events and starts the first load; after that an event re-reads one
 * project and its covers. Creating, renaming and deleting go through the shared list_ helper,
 * while markCompleted writes the phase and leaves the card to the event it emits. Failures in
 * ensuring the preset, reading covers or refreshing are logged and do not reach the caller.
 */
#include "controller/pick_photo/pp_project_controller.h"

#include <QDebug>

#include <algorithm>

#include "data/database.h"
#include "service/pick_photo/pick_server_bridge.h"
#include "utils/data_errors.h"
#include "utils/event_bus.h"

namespace zv {

namespace {

// The constructor resolves db_ and the repositories through this, so they all work on the same
// database. db_ is a reference, so that database must outlive the controller.
AppDatabase& ppListDatabase(AppDatabase* d) { return d ? *d : AppDatabase::instance(); }

}  // namespace

PpProjectController::PpProjectController(AppDatabase* database, QObject* parent)
    : ProjectListControllerBase(parent),
      db_(ppListDatabase(database)),
      list_(ppListDatabase(database)),
      images_repo_(ppListDatabase(database)),
      settings_repo_(ppListDatabase(database)) {}

void PpProjectController::onInit() {
  // Imports and deletions change a project's counts and covers, so they lead to the same refresh
  // as an update.
  for (const char* event : {events::kPpProjectUpdated, events::kPpImagesImported, events::kPpImagesDeleted}) {
    listen(event, [this](qint64 id) { track(refreshProject(id)); });
  }
  initial_load_ = tracked(QFuture<void>(bootstrap()));
}

AsyncTask<void> PpProjectController::bootstrap() {
  std::exception_ptr failed;
  // A failure here is only logged, so the projects are still loaded when no default preset could
  // be made.
  try {
    QFuture<void> ensured = settings_repo_.ensureDefaultPickPresetIfEmpty();
    co_await ensured;
  } catch (...) {
    failed = std::current_exception();
  }
  if (failed) qWarning().noquote() << QStringLiteral("ensureDefaultPickPresetIfEmpty: ") + errorText(failed);
  QFuture<void> load = loadProjects();
  co_await load;
}

AsyncTask<void> PpProjectController::loadProjects() {
  // The ids are collected inside the callback, so the covers read are those of the projects held
  // when it runs, not when the load was requested.
  return list_.load(this, [this] {
    QList<qint64> ids;
    for (const PpProject& p : list_.projects) ids << p.id;
    return QFuture<void>(loadCovers(ids));
  });
}

// Old entries are dropped and announced first, as an absent entry stands for unread covers. After
// the read each id gets one: with ids 1 and 2 and images only for 1, project 2 gets an empty list.
// If the read fails, they stay absent.
AsyncTask<void> PpProjectController::loadCovers(QList<qint64> ids) {
  for (qint64 id : ids) list_.covers.remove(id);
  emit changed();
  if (ids.isEmpty()) co_return;
  std::exception_ptr failed;
  try {
    QFuture<QMap<qint64, QList<PpImage>>> read = images_repo_.getProjectsImagesLimit(ids);
    const QMap<qint64, QList<PpImage>> found = co_await read;
    for (qint64 id : ids) list_.covers.insert(id, found.value(id));
    emit changed();
  } catch (...) {
    failed = std::current_exception();
  }
  if (failed) qWarning().noquote() << QStringLiteral("加载选片项目封面失败: ") + errorText(failed);
}

AsyncTask<void> PpProjectController::refreshProject(qint64 id) {
  std::exception_ptr failed;
  try {
    // The stats are updated before the row is read, so the copy put into the list carries the new
    // image count.
    QFuture<void> stats = list_.repo.updateProjectStats(id);
    co_await stats;
    QFuture<std::optional<PpProject>> read = list_.repo.getProject(id);
    const std::optional<PpProject> p = co_await read;
    QList<PpProject>& projects = list_.projects;
    // Looked up after the awaits, since the list may have changed while the coroutine was
    // suspended, and not used beyond the next one. For a project that is not listed the stats are
    // updated, but nothing is shown.
    const auto at = std::find_if(projects.begin(), projects.end(), [id](const PpProject& e) { return e.id == id; });
    if (p && at != projects.end()) {
      *at = *p;
      emit changed();
      QFuture<void> covers = loadCovers({id});
      co_await covers;
    }
  } catch (...) {
    failed = std::current_exception();
  }
  if (failed) qWarning().noquote() << QStringLiteral("刷新选片项目失败: ") + errorText(failed);
}

AsyncTask<std::optional<PpProject>> PpProjectController::createProject(QString name, QString folderPath,
                                                                         std::optional<qint64> pickPresetId,
                                                                         std::optional<qint64> retouchPresetId) {
  return list_.putCreated(this, QFuture<qint64>(createWithSettings(name, folderPath, pickPresetId, retouchPresetId)));
}

// The two presets go different ways: the retouch preset's id is stored with the project row, while
// the pick preset is the source from which the project's own settings are created.
AsyncTask<qint64> PpProjectController::createWithSettings(QString name, QString folderPath,
                                                          std::optional<qint64> pickPresetId,
                                                          std::optional<qint64> retouchPresetId) {
  QFuture<qint64> created = list_.repo.createProject(name, folderPath, retouchPresetId);
  const qint64 id = co_await created;
  qint64 presetId = 0;
  if (pickPresetId) {
    presetId = *pickPresetId;
  } else {
    QFuture<qint64> fallback = settings_repo_.getDefaultPickPresetId();
    presetId = co_await fallback;
  }
  QFuture<PpProjectSettings> settings = settings_repo_.createProjectSettingsFromPickPreset(id, presetId);
  co_await settings;
  co_return id;
}

AsyncTask<void> PpProjectController::renameProject(qint64 id, QString name) {
  return list_.rename(this, id, name);
}

AsyncTask<void> PpProjectController::deleteProject(qint64 id) {
  // Customers' pages of a deleted project are closed.
  return list_.remove(this, id, [id] { PickServerBridge::afterTokenChange(id); });
}

AsyncTask<void> PpProjectController::markCompleted(qint64 id) {
  // The write has to finish before anyone is told, because a refresh re-reads the row and would
  // put the old phase back on the card.
  QFuture<void> written = list_.repo.updatePickPhase(id, kPpPhaseDone);
  co_await written;
  // Customer pages attached to the project show its phase too.
  PickServerBridge::afterProjectStructureChange(id);
  // This controller listens to the event as well. The refresh it starts is not awaited here, so
  // the card may still show the old phase when the task completes.
  EventBus::instance().emitEvent(QString::fromLatin1(events::kPpProjectUpdated), id);
}

}  // namespace zv

#include "moc_pp_project_controller.cpp"
