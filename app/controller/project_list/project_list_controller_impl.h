/*
 * Loads a tool's projects and fills their cards in batches, keeping both current as events arrive.
 * The list is read first and published, then a separate tracked task reads the card material, so
 * the list can show before its covers. Event refreshes pass a single project through the same card
 * loader. After each await the loader looks the project up in projects_ again, because a deletion
 * may have run meanwhile. List and delete failures reach the caller, while card and refresh
 * failures end as log lines.
 */
#pragma once

// The members of ProjectListController, included by the one source of each
// tool that instantiates them.

#include "controller/project_list/project_list_controller.h"
#include "data/database.h"
#include "utils/data_errors.h"

#include <QDebug>

#include <algorithm>

namespace zv {

namespace project_list_detail {
inline constexpr qsizetype kImageBatch = 6;
inline constexpr qsizetype kAvatarBatch = 4;

// The log lines of a failed cover load and a failed refresh; a tool whose
// traits give its name has it in both.
template <typename Traits>
QString coverLoadFailedLog() {
  if constexpr (requires { Traits::kToolName; }) {
    return QStringLiteral("加载") + QString::fromUtf8(Traits::kToolName) + QStringLiteral("项目封面失败: ");
  }
  return QStringLiteral("加载项目封面失败: ");
}
template <typename Traits>
QString refreshFailedLog() {
  if constexpr (requires { Traits::kToolName; }) {
    return QStringLiteral("刷新") + QString::fromUtf8(Traits::kToolName) + QStringLiteral("项目失败: ");
  }
  return QStringLiteral("刷新项目信息失败: ");
}
}  // namespace project_list_detail

template <typename Traits>
ProjectListController<Traits>::ProjectListController(Services services, QObject* parent)
    : ProjectListControllerBase(parent), services_(std::move(services)) {
  // All three repositories are built on the same database, the process-wide one when the services
  // name none.
  AppDatabase& db = services_.database ? *services_.database : AppDatabase::instance();
  projects_repo_ = std::make_unique<typename Traits::ProjectRepo>(db);
  images_repo_ = std::make_unique<typename Traits::ImageRepo>(db);
  clusters_repo_ = std::make_unique<ClusterRepo>(db);
}

template <typename Traits>
ProjectListController<Traits>::~ProjectListController() = default;

template <typename Traits>
void ProjectListController<Traits>::onInit() {
  for (const char* name : Traits::kRefreshEvents) {
    // Tracked although nobody reads the result, so that release() waits for a refresh still using
    // this controller.
    listen(name, [this](qint64 id) { tracked(QFuture<void>(refreshProject(id))); });
  }
  if constexpr (requires { Traits::kCoverEvent; }) {
    listen(Traits::kCoverEvent, [this](qint64 id) { tracked(QFuture<void>(refreshProjectCover(id))); });
  }
  loadProjects();
}

template <typename Traits>
QFuture<void> ProjectListController<Traits>::loadProjects() {
  return tracked(QFuture<void>(runLoadProjects()));
}

template <typename Traits>
AsyncTask<void> ProjectListController<Traits>::runLoadProjects() {
  is_loading_ = true;
  emit changed();
  std::exception_ptr failure;
  try {
    projects_ = co_await projects_repo_->getAllProjects();
  } catch (...) {
    // Held rather than thrown at once, so that the loading flag is cleared and announced on
    // failure too.
    failure = std::current_exception();
  }
  is_loading_ = false;
  emit changed();
  // A failed read stops here: projects_ keeps its former content and no card load starts.
  if (failure) std::rethrow_exception(failure);
  // Not awaited, so the future of loadProjects() finishes once the list is read, covers or not.
  // The task gets its own copy of the list, which later edits to projects_ do not disturb.
  cover_load_ = tracked(QFuture<void>(loadProjectImages(projects_)));
}

template <typename Traits>
AsyncTask<void> ProjectListController<Traits>::loadProjectImages(QList<Project> projects) {
  try {
    co_await loadCards(projects);
  } catch (const std::exception& e) {
    qWarning().noquote() << project_list_detail::coverLoadFailedLog<Traits>() + errorText(e);
  }
}

// Sorts the projects into those shown by photos and those shown by faces, then works through each
// group in batches, announcing after each one. A read that throws ends the whole walk; batches
// already stored stay.
template <typename Traits>
AsyncTask<void> ProjectListController<Traits>::loadCards(QList<Project> projects) {
  using project_list_detail::kAvatarBatch;
  using project_list_detail::kImageBatch;
  QList<Project> plain;
  QList<Project> clustered;
  for (const Project& p : projects) {
    if constexpr (kHasClusters) {
      (p.isClustered ? clustered : plain) << p;
    } else {
      plain << p;
    }
  }
  // 14 plain projects are read as 6, 6 and 2; the min() keeps the last batch inside the list.
  for (qsizetype start = 0; start < plain.size(); start += kImageBatch) {
    QList<qint64> ids;
    for (qsizetype i = start; i < std::min(plain.size(), start + kImageBatch); ++i) ids << plain[i].id;
    const QHash<qint64, QList<Image>> photos = co_await images_repo_->getProjectsImagesLimit(ids);
    for (qint64 id : ids) {
      if (!isListed(id)) continue;  // deleted while its card loaded
      // Walking the requested ids rather than the returned hash gives a project without photos an
      // empty entry, replacing any older photos.
      project_images_.insert(id, photos.value(id));
      // A project has either photos or faces, so storing one side drops what the other held.
      project_faces_.remove(id);
      project_avatars_.remove(id);
    }
    emit changed();
  }
  if constexpr (kHasClusters) {
  for (qsizetype start = 0; start < clustered.size(); start += kAvatarBatch) {
    const qsizetype end = std::min(clustered.size(), start + kAvatarBatch);
    QList<QFuture<QList<Face>>> reads;
    // The reads of a batch are all requested before the first is awaited. Both reads and avatars
    // are indexed from the batch's start: with start 4, project 5 is at index 1.
    for (qsizetype i = start; i < end; ++i) reads << clusters_repo_->getProjectClustersRepresentativeFaces(clustered[i].id);
    QList<QList<Face>> faceLists;
    QList<QFuture<QList<std::optional<QString>>>> avatars;
    for (qsizetype i = start; i < end; ++i) {
      faceLists << co_await reads[i - start];
      const auto coverFaces = Traits::coverFaces(faceLists.last());
      // Without a resolver the list still has one entry per cover face, each an empty optional, so
      // its length matches the cover faces.
      avatars << (services_.resolveCoverAvatars
                      ? services_.resolveCoverAvatars(coverFaces, clustered[i].path)
                      : QtFuture::makeReadyFuture(QList<std::optional<QString>>(coverFaces.size())));
    }
    for (qsizetype i = start; i < end; ++i) {
      const qint64 id = clustered[i].id;
      QList<std::optional<QString>> avatarPaths = co_await avatars[i - start];
      // Checked after the await, since the project can leave the list while its avatars are being
      // resolved.
      if (!isListed(id)) continue;
      project_images_.remove(id);
      project_faces_.insert(id, faceLists[i - start]);
      project_avatars_.insert(id, std::move(avatarPaths));
    }
    emit changed();
  }
  }
}

template <typename Traits>
bool ProjectListController<Traits>::isListed(qint64 projectId) const {
  return std::any_of(projects_.begin(), projects_.end(), [projectId](const Project& p) { return p.id == projectId; });
}

template <typename Traits>
AsyncTask<std::optional<typename Traits::Project>> ProjectListController<Traits>::prependCreated(qint64 id) {
  std::optional<Project> p = co_await projects_repo_->getProject(id);
  // When nothing is read back, the list stays as it was and changed() is not emitted.
  if (p) {
    projects_.prepend(*p);
    emit changed();
  }
  co_return p;
}

template <typename Traits>
QFuture<std::optional<typename Traits::Project>> ProjectListController<Traits>::createProject(QString name)
  requires requires { requires Traits::kCreatesFromName; }
{
  return createWith(std::move(name));
}

template <typename Traits>
QFuture<void> ProjectListController<Traits>::renameProject(qint64 projectId, QString newName) {
  // The lambda captures nothing and takes everything as parameters: those are copied into the
  // coroutine's frame, whereas captures would die with the lambda at the end of this statement.
  return tracked<void>([](ProjectListController* self, qint64 id, QString name) -> AsyncTask<void> {
    co_await self->projects_repo_->renameProject(id, name);
    co_await self->loadProjects();
    // Announced only after the rename is stored and the list reloaded, so listeners find the new
    // list; a failure in either step skips it.
    if constexpr (Traits::kRenamedEvent != nullptr) bus().emitEvent(QString::fromLatin1(Traits::kRenamedEvent), id);
  }(this, projectId, std::move(newName)));
}

template <typename Traits>
QFuture<void> ProjectListController<Traits>::deleteProject(qint64 projectId) {
  return tracked<void>([](ProjectListController* self, qint64 id) -> AsyncTask<void> {
    const Services& s = self->services_;
    if constexpr (requires { s.showLoading; }) {
      if (s.showLoading) s.showLoading(QStringLiteral("正在删除项目…"));
    }
    std::exception_ptr failure;
    try {
      co_await self->projects_repo_->deleteProject(id);
      // Reached only once the repository's delete has succeeded; a failure leaves the project and
      // its card in place.
      self->project_images_.remove(id);
      self->project_faces_.remove(id);
      self->project_avatars_.remove(id);
      self->projects_.removeIf([id](const Project& p) { return p.id == id; });
      emit self->changed();
    } catch (...) {
      failure = std::current_exception();
    }
    if constexpr (requires { s.releaseLoading; }) {
      // Runs after success and failure alike, before the rethrow, so a failed delete does not
      // leave the overlay up.
      if (s.releaseLoading) s.releaseLoading();
    }
    if (failure) std::rethrow_exception(failure);
  }(this, projectId));
}

template <typename Traits>
AsyncTask<void> ProjectListController<Traits>::refreshProject(qint64 projectId) {
  try {
    // Awaited before the project is read, so that the read sees what this update stored.
    co_await projects_repo_->updateProjectStats(projectId);
    const std::optional<Project> p = co_await projects_repo_->getProject(projectId);
    if (p) {
      for (Project& entry : projects_) {
        // Only an entry already listed is replaced; a project no longer in the list is not added
        // back.
        if (entry.id == projectId) entry = *p;
      }
      emit changed();
      QList<Project> one;
      one << *p;
      // The fresh record decides which side is loaded: a project clustered since the last load
      // loses its photos entry and gains faces and avatars.
      co_await loadCards(one);
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << project_list_detail::refreshFailedLog<Traits>() + errorText(e);
  }
}

// Works from the entry already in the list, without rereading the project or its stats, so a
// changed record is not picked up here.
template <typename Traits>
AsyncTask<void> ProjectListController<Traits>::refreshProjectCover(qint64 projectId) {
  try {
    auto it = std::find_if(projects_.begin(), projects_.end(), [projectId](const Project& p) { return p.id == projectId; });
    if (it == projects_.end()) throw StateError(QStringLiteral("项目不存在"));
    QList<Project> one;
    // A copy, because projects_ may be changed while the cards load and the iterator would not
    // survive that.
    one << *it;
    co_await loadCards(one);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("刷新项目封面失败: ") + errorText(e);
  }
}

}  // namespace zv
