/*
 * Fills the lists of two dialogs as futures. Both loaders pass their arguments by value into
 * coroutines, so nothing of the caller's has to outlive the call except a given database. The
 * person load starts from the open view's list when there is one and from the database otherwise,
 * then settles the selection; the target-person load reads up to three lists, from which
 * displayedTargetPersons picks one by filter.
 */
#include "controller/face_cluster/fc_dialog_loaders.h"

#include "controller/face_cluster/fc_clustered_controller.h"
#include "data/database.h"
#include "data/face_cluster/cluster_repository.h"
#include "service/model/async_task.h"
#include "utils/data_errors.h"

#include <QDebug>

#include <algorithm>
#include <memory>

namespace zv::fc {

namespace {

// With a null database the repository is default-constructed.
template <typename Repo>
std::shared_ptr<Repo> sharedRepoOn(AppDatabase* db) {
  return db ? std::make_shared<Repo>(*db) : std::make_shared<Repo>();
}

AsyncTask<PersonSelectorLoad> runPersonSelector(qint64 projectId, QList<qint64> selectedSoFar,
                                                std::optional<QList<ClusterModel>> shown, AppDatabase* database) {
  PersonSelectorLoad out;
  bool failure = false;
  // An open view with no persons still counts as shown, so an empty list there does not lead to a
  // database read.
  if (shown) {
    out.persons = *shown;
  } else {
    try {
      const QList<ClusterModel> all = co_await sharedRepoOn<ClusterRepository>(database)->getProjectClusters(projectId);
      for (const ClusterModel& c : all) {
        if (!c.isIsolated) out.persons << c;
      }
      // Stable, so persons with equal photo counts keep the repository's order.
      std::stable_sort(out.persons.begin(), out.persons.end(),
                       [](const ClusterModel& a, const ClusterModel& b) { return a.imageCount > b.imageCount; });
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("❌ 加载人物列表失败: ") + errorText(e);
      failure = true;
    }
  }
  if (failure) {
    out.persons.clear();
  }
  // Earlier ids are taken over unchecked, even when the load failed or a person is no longer
  // listed.
  if (!selectedSoFar.isEmpty()) {
    out.selected = selectedSoFar;
  } else {
    for (const ClusterModel& c : out.persons) out.selected << c.id;
  }
  co_return out;
}

// Exceptions are not caught here, unlike in the person load.
AsyncTask<TargetPersonLists> runTargetPersonLists(qint64 projectId, bool clustered, AppDatabase* database) {
  const auto repo = sharedRepoOn<TargetPersonRepository>(database);
  TargetPersonLists out;
  out.all = co_await repo->getProjectTargetPersons(projectId, clustered);
  if (clustered) {
    out.matched = co_await repo->getMatchedTargetPersons(projectId);
    out.unmatched = co_await repo->getUnmatchedTargetPersons(projectId);
  }
  co_return out;
}

}  // namespace

QFuture<PersonSelectorLoad> loadPersonSelector(qint64 projectId, QList<qint64> selectedSoFar,
                                               const FcClusteredController* openView, AppDatabase* database) {
  // The list is copied before the coroutine starts, so the view may close while the load is
  // pending.
  std::optional<QList<ClusterModel>> shown;
  if (openView) shown = openView->clusters();
  return runPersonSelector(projectId, std::move(selectedSoFar), std::move(shown), database);
}

QFuture<TargetPersonLists> loadTargetPersonLists(qint64 projectId, bool clustered, AppDatabase* database) {
  return runTargetPersonLists(projectId, clustered, database);
}

QList<TargetPersonModel> displayedTargetPersons(const TargetPersonLists& lists, int filterIndex) {
  if (filterIndex == 0) return lists.all;
  if (filterIndex == 1) return lists.matched;
  return lists.unmatched;
}

}  // namespace zv::fc
