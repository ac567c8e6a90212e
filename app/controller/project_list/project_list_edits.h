// The loading and edits of a project list that keeps its own projects and
// cover entries (pick, smart pick): the whole list is read with its covers,
// a created project read back goes first, a rename reloads the list, a
// delete runs under the overlay. Each takes the
// controller first, so it ends at its next wait once the controller is gone
// (async_task.h); the lists it is handed are that controller's members.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "service/model/async_task.h"

namespace zv::project_list_edits {

// Reads the whole list with [read] into [projects], then its covers with
// [readCovers]; [loading] holds meanwhile, and changed() is emitted as it
// starts and ends. A failure of either read is thrown again once it ends.
template <typename Controller, typename Project>
AsyncTask<void> loadList(Controller* self, bool& loading, QList<Project>& projects,
                         std::function<QFuture<QList<Project>>()> read, std::function<QFuture<void>()> readCovers) {
  loading = true;
  emit self->changed();
  std::exception_ptr error;
  try {
    QFuture<QList<Project>> all = read();
    projects = co_await all;
    QFuture<void> covers = readCovers();
    co_await covers;
  } catch (...) {
    error = std::current_exception();
  }
  loading = false;
  emit self->changed();
  if (error) std::rethrow_exception(error);
}

// Awaits [read] of the project just created and, when it is there, puts it
// first in [projects] with an empty entry in [covers] (no cover read yet).
template <typename Controller, typename Project, typename Covers>
AsyncTask<std::optional<Project>> putCreated(Controller* self, QFuture<std::optional<Project>> read,
                                             QList<Project>& projects, Covers& covers) {
  const std::optional<Project> p = co_await read;
  if (p) {
    projects.prepend(*p);
    covers.insert(p->id, {});
    emit self->changed();
  }
  co_return p;
}

// Awaits [renamed], then reloads the whole list.
template <typename Controller>
AsyncTask<void> reloadAfterRename(Controller* self, QFuture<void> renamed) {
  co_await renamed;
  QFuture<void> reload = self->loadProjects();
  co_await reload;
}

// Under the overlay "正在删除项目…": [start] begins the delete; once it is
// done project [id] leaves [projects] and [covers] and [deleted] runs. A
// failure ends the overlay too and is thrown again.
template <typename Controller, typename Project, typename Covers>
AsyncTask<void> deleteUnderOverlay(Controller* self, qint64 id, std::function<QFuture<int>()> start,
                                   QList<Project>& projects, Covers& covers, std::function<void()> deleted) {
  emit self->loadingMessage(QStringLiteral("正在删除项目…"));
  std::exception_ptr error;
  try {
    QFuture<int> done = start();
    co_await done;
    covers.remove(id);
    projects.removeIf([id](const Project& p) { return p.id == id; });
    emit self->changed();
    if (deleted) deleted();
  } catch (...) {
    error = std::current_exception();
  }
  emit self->loadingEnded();
  if (error) std::rethrow_exception(error);
}

}  // namespace zv::project_list_edits

namespace zv {

// A project list a controller keeps itself: the repository it reads from
// (made from the constructor's arguments), the projects newest first, their
// cover entries by project id, and whether a whole read is running. The
// edits take the controller first, as those above do.
template <typename Project, typename Repository, typename Covers>
struct OwnProjectList {
  template <typename... RepositoryArgs>
  explicit OwnProjectList(RepositoryArgs&&... args) : repo(std::forward<RepositoryArgs>(args)...) {}

  // The whole list, then its covers with [readCovers].
  template <typename Controller>
  AsyncTask<void> load(Controller* self, std::function<QFuture<void>()> readCovers) {
    return project_list_edits::loadList<Controller, Project>(
        self, loading, projects, [this] { return repo.getAllProjects(); }, std::move(readCovers));
  }
  // Once [created] gives the new project's id, the project read back goes
  // first; none when it cannot be read back.
  template <typename Controller>
  AsyncTask<std::optional<Project>> putCreated(Controller* self, QFuture<qint64> created) {
    return [](Controller* owner, OwnProjectList* list,
              QFuture<qint64> made) -> AsyncTask<std::optional<Project>> {
      const qint64 id = co_await made;
      QFuture<std::optional<Project>> put =
          project_list_edits::putCreated(owner, list->repo.getProject(id), list->projects, list->covers);
      const std::optional<Project> p = co_await put;
      co_return p;
    }(self, this, std::move(created));
  }
  template <typename Controller>
  AsyncTask<void> rename(Controller* self, qint64 id, QString name) {
    return project_list_edits::reloadAfterRename(self, repo.renameProject(id, name));
  }
  // [deleted] (may be empty) runs once the project has left the list.
  template <typename Controller>
  AsyncTask<void> remove(Controller* self, qint64 id, std::function<void()> deleted) {
    return project_list_edits::deleteUnderOverlay(
        self, id, [this, id] { return repo.deleteProject(id); }, projects, covers, std::move(deleted));
  }

  Repository repo;
  QList<Project> projects;
  Covers covers;
  bool loading = true;
};

}  // namespace zv
