#include "controller/smart_pick/sp_project_controller.h"

#include <algorithm>

#include "controller/project_list/project_list_edits.h"
#include "data/database.h"
#include "utils/event_bus.h"

namespace zv {

namespace {

AppDatabase& databaseOr(AppDatabase* d) { return d ? *d : AppDatabase::instance(); }

}  // namespace

SpProjectController::SpProjectController(AppDatabase* database, QObject* parent)
    : ProjectListControllerBase(parent), projects_repo_(databaseOr(database)), images_repo_(databaseOr(database)) {}

void SpProjectController::onInit() {
  listenPayload(events::kSpProjectUpdated, [this](const std::any& payload) {
    qint64 id = 0;
    if (projectIdOfPayload(payload, &id)) {
      track(patchProjectInList(id));
    } else {
      track(loadProjects());
    }
  });
  track(loadProjects());
}

AsyncTask<void> SpProjectController::loadProjects() {
  return project_list_edits::loadList<SpProjectController, SpProject>(
      this, is_loading_, projects_, [this] { return projects_repo_.getAllProjects(); },
      [this] { return QFuture<void>(refreshAllCovers()); });
}

AsyncTask<void> SpProjectController::refreshAllCovers() {
  QList<qint64> ids;
  for (const SpProject& p : projects_) ids << p.id;
  if (ids.isEmpty()) {
    cover_paths_.clear();
    emit changed();
    co_return;
  }
  try {
    QFuture<QHash<qint64, QStringList>> read = images_repo_.getCoverPathsForProjects(ids);
    const QHash<qint64, QStringList> found = co_await read;
    QHash<qint64, QStringList> next;
    for (qint64 id : ids) next.insert(id, found.value(id));
    cover_paths_ = next;
  } catch (...) {
    cover_paths_.clear();
  }
  emit changed();
}

AsyncTask<void> SpProjectController::refreshCoverForProject(qint64 id) {
  const bool listed = std::any_of(projects_.cbegin(), projects_.cend(), [id](const SpProject& p) { return p.id == id; });
  if (!listed) {
    cover_paths_.remove(id);
    emit changed();
    co_return;
  }
  try {
    QFuture<QHash<qint64, QStringList>> read = images_repo_.getCoverPathsForProjects({id});
    const QHash<qint64, QStringList> found = co_await read;
    cover_paths_.insert(id, found.value(id));
    emit changed();
  } catch (...) {
    // The card keeps its old cover.
  }
}

AsyncTask<void> SpProjectController::patchProjectInList(qint64 id) {
  bool failed = false;
  try {
    QFuture<std::optional<SpProject>> read = projects_repo_.getProject(id);
    const std::optional<SpProject> p = co_await read;
    QList<SpProject> copy = projects_;
    const auto at = std::find_if(copy.begin(), copy.end(), [id](const SpProject& e) { return e.id == id; });
    if (!p) {
      copy.removeIf([id](const SpProject& e) { return e.id == id; });
    } else if (at != copy.end()) {
      *at = *p;
    } else {
      copy.append(*p);
      std::stable_sort(copy.begin(), copy.end(),
                       [](const SpProject& a, const SpProject& b) { return a.createdAt > b.createdAt; });
    }
    projects_ = copy;
    emit changed();
    QFuture<void> cover = refreshCoverForProject(id);
    co_await cover;
  } catch (...) {
    failed = true;
  }
  if (failed) {
    QFuture<void> reload = loadProjects();
    co_await reload;
  }
}

AsyncTask<std::optional<SpProject>> SpProjectController::createProject(QString name, SpSmartPickSettings settings) {
  QFuture<qint64> created = projects_repo_.createProject(name, settings);
  const qint64 id = co_await created;
  QFuture<std::optional<SpProject>> put =
      project_list_edits::putCreated(this, projects_repo_.getProject(id), projects_, cover_paths_);
  const std::optional<SpProject> p = co_await put;
  co_return p;
}

AsyncTask<void> SpProjectController::renameProject(qint64 id, QString newName) {
  return project_list_edits::reloadAfterRename(this, projects_repo_.renameProject(id, newName));
}

AsyncTask<void> SpProjectController::deleteProject(qint64 id) {
  return project_list_edits::deleteUnderOverlay(
      this, id, [this, id] { return projects_repo_.deleteProject(id); }, projects_, cover_paths_, {});
}

}  // namespace zv

#include "moc_sp_project_controller.cpp"
