/*
 * Keeps the smart-pick project list and its cover map in memory and in step with the database. The
 * start and events without a project id reload the whole list and then its covers; an event with
 * an id re-reads one project and then its covers. All of this works on the shared list_, which
 * also carries out create, rename and delete.
 */
#include "controller/smart_pick/sp_project_controller.h"

#include <algorithm>

#include "data/database.h"
#include "utils/event_bus.h"

namespace zv {

namespace {

AppDatabase& databaseOr(AppDatabase* d) { return d ? *d : AppDatabase::instance(); }

}  // namespace

SpProjectController::SpProjectController(AppDatabase* database, QObject* parent)
    : ProjectListControllerBase(parent), list_(databaseOr(database)), images_repo_(databaseOr(database)) {}

void SpProjectController::onInit() {
  listenPayload(events::kSpProjectUpdated, [this](const std::any& payload) {
    qint64 id = 0;
    if (projectIdOfPayload(payload, &id)) {
      track(patchProjectInList(id));
    } else {
      track(loadProjects());
    }
  });
  // Comes after the subscription, so an update announced during this first load is still heard.
  track(loadProjects());
}

AsyncTask<void> SpProjectController::loadProjects() {
  return list_.load(this, [this] { return QFuture<void>(refreshAllCovers()); });
}

AsyncTask<void> SpProjectController::refreshAllCovers() {
  QList<qint64> ids;
  for (const SpProject& p : list_.projects) ids << p.id;
  if (ids.isEmpty()) {
    list_.covers.clear();
    emit changed();
    co_return;
  }
  try {
    QFuture<QHash<qint64, QStringList>> read = images_repo_.getCoverPathsForProjects(ids);
    const QHash<qint64, QStringList> found = co_await read;
    QHash<qint64, QStringList> next;
    // Goes through the ids asked for, not the rows found, so a project without photos gets an
    // empty entry.
    for (qint64 id : ids) next.insert(id, found.value(id));
    list_.covers = next;
  } catch (...) {
    // A failed read drops all covers here, whereas a failed single refresh keeps the old one.
    list_.covers.clear();
  }
  emit changed();
}

AsyncTask<void> SpProjectController::refreshCoverForProject(qint64 id) {
  const QList<SpProject>& projects = list_.projects;
  const bool listed = std::any_of(projects.cbegin(), projects.cend(), [id](const SpProject& p) { return p.id == id; });
  if (!listed) {
    list_.covers.remove(id);
    emit changed();
    co_return;
  }
  try {
    QFuture<QHash<qint64, QStringList>> read = images_repo_.getCoverPathsForProjects({id});
    const QHash<qint64, QStringList> found = co_await read;
    list_.covers.insert(id, found.value(id));
    emit changed();
  } catch (...) {
    // The card keeps its old cover.
  }
}

AsyncTask<void> SpProjectController::patchProjectInList(qint64 id) {
  // C++ does not allow co_await inside a catch block, so the handler sets this flag and the full
  // reload runs after it.
  bool failed = false;
  try {
    QFuture<std::optional<SpProject>> read = list_.repo.getProject(id);
    const std::optional<SpProject> p = co_await read;
    // Copied after the read, so list changes made while it was pending are kept.
    QList<SpProject> copy = list_.projects;
    const auto at = std::find_if(copy.begin(), copy.end(), [id](const SpProject& e) { return e.id == id; });
    if (!p) {
      copy.removeIf([id](const SpProject& e) { return e.id == id; });
    } else if (at != copy.end()) {
      *at = *p;
    } else {
      copy.append(*p);
      // With projects from times 9 and 5 listed, one from 7 lands between them; equal times keep
      // their order.
      std::stable_sort(copy.begin(), copy.end(),
                       [](const SpProject& a, const SpProject& b) { return a.createdAt > b.createdAt; });
    }
    list_.projects = copy;
    emit changed();
    // Needs the new list in place: a project no longer in it loses its cover entry there.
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
  return list_.putCreated(this, list_.repo.createProject(name, settings));
}

AsyncTask<void> SpProjectController::renameProject(qint64 id, QString newName) {
  return list_.rename(this, id, newName);
}

AsyncTask<void> SpProjectController::deleteProject(qint64 id) {
  return list_.remove(this, id, {});
}

}  // namespace zv

#include "moc_sp_project_controller.cpp"
