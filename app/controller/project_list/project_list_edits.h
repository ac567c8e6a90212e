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
