#include "controller/face_cluster/fc_project_controller.h"

#include "data/database.h"
#include "data/face_cluster/cluster_repository.h"
#include "data/face_cluster/image_repository.h"
#include "data/face_cluster/project_repository.h"
#include "utils/data_errors.h"

#include <QDebug>
#include <QFutureWatcher>

namespace zv::fc {

namespace {

bool payloadIs(const std::any& payload, qint64* id) {
  if (payload.type() == typeid(qint64)) *id = std::any_cast<qint64>(payload);
  else if (payload.type() == typeid(int)) *id = std::any_cast<int>(payload);
  else return false;
  return true;
}

}  // namespace

FcProjectController::FcProjectController(FcProjectListServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  AppDatabase& db = services_.database ? *services_.database : AppDatabase::instance();
  projects_repo_ = std::make_unique<ProjectRepository>(db);
  images_repo_ = std::make_unique<ImageRepository>(db);
  clusters_repo_ = std::make_unique<ClusterRepository>(db);
}

FcProjectController::~FcProjectController() { onClose(); }

void FcProjectController::onInit() {
  auto refresh = [this](const std::any& p) {
    qint64 id = 0;
    if (payloadIs(p, &id)) tracked(QFuture<void>(refreshProject(id)));
  };
  for (const char* name : {events::kFcProjectUpdated, events::kFcImagesImported, events::kFcImagesDeleted}) {
    listeners_ << qMakePair(QString::fromLatin1(name), bus().on(name, refresh));
  }
  listeners_ << qMakePair(QString::fromLatin1(events::kFcProjectCoverUpdated),
                          bus().on(events::kFcProjectCoverUpdated, [this](const std::any& p) {
                            qint64 id = 0;
                            if (payloadIs(p, &id)) tracked(QFuture<void>(refreshProjectCover(id)));
                          }));
  loadProjects();
}

void FcProjectController::onClose() {
  for (const auto& [name, handle] : listeners_) bus().off(name, handle);
  listeners_.clear();
}

void FcProjectController::release() {
  onClose();
  setParent(nullptr);
  release_requested_ = true;
  if (running_ == 0) deleteLater();
}

void FcProjectController::track(QFuture<void> f) {
  if (f.isFinished()) return;
  ++running_;
  auto* watcher = new QFutureWatcher<void>();
  connect(watcher, &QFutureWatcherBase::finished, watcher, [this, watcher] {
    watcher->deleteLater();
    if (--running_ == 0 && release_requested_) deleteLater();
  });
  watcher->setFuture(f);
}

QFuture<void> FcProjectController::loadProjects() { return tracked(QFuture<void>(runLoadProjects())); }

AsyncTask<void> FcProjectController::runLoadProjects() {
  is_loading_ = true;
  emit changed();
  std::exception_ptr failure;
  try {
    projects_ = co_await projects_repo_->getAllProjects();
  } catch (...) {
    failure = std::current_exception();
  }
  is_loading_ = false;
  emit changed();
  if (failure) std::rethrow_exception(failure);
  cover_load_ = tracked(QFuture<void>(loadProjectImages(projects_)));
}

AsyncTask<void> FcProjectController::loadProjectImages(QList<Project> projects) {
  try {
    co_await loadCovers(projects);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("加载项目封面失败: ") + errorText(e);
  }
}

AsyncTask<void> FcProjectController::loadCovers(QList<Project> projects) {
  QList<Project> plain;
  QList<Project> clustered;
  for (const Project& p : projects) (p.isClustered ? clustered : plain) << p;
  for (qsizetype start = 0; start < plain.size(); start += 6) {
    QList<qint64> ids;
    for (qsizetype i = start; i < std::min(plain.size(), start + 6); ++i) ids << plain[i].id;
    const QHash<qint64, QList<ImageModel>> photos = co_await images_repo_->getProjectsImagesLimit(ids);
    for (qint64 id : ids) project_images_.insert(id, photos.value(id));
    emit changed();
  }
  for (qsizetype start = 0; start < clustered.size(); start += 4) {
    QList<QFuture<QList<FaceModel>>> faces;
    const qsizetype end = std::min(clustered.size(), start + 4);
    for (qsizetype i = start; i < end; ++i) faces << clusters_repo_->getProjectClustersRepresentativeFaces(clustered[i].id);
    QList<QFuture<QList<std::optional<QString>>>> avatars;
    QList<QList<FaceModel>> faceLists;
    for (qsizetype i = start; i < end; ++i) {
      faceLists << co_await faces[i - start];
      avatars << (services_.resolveCoverAvatars
                      ? services_.resolveCoverAvatars(faceLists.last(), clustered[i].path)
                      : QtFuture::makeReadyFuture(QList<std::optional<QString>>(faceLists.last().size())));
    }
    for (qsizetype i = start; i < end; ++i) {
      const qint64 id = clustered[i].id;
      project_avatars_.insert(id, co_await avatars[i - start]);
      project_faces_.insert(id, faceLists[i - start]);
    }
    emit changed();
  }
}

QFuture<std::optional<Project>> FcProjectController::createProject(QString name, std::optional<QString> description) {
  return tracked<std::optional<Project>>([](FcProjectController* self, QString name, std::optional<QString> description) -> AsyncTask<std::optional<Project>> {
    const qint64 id = co_await self->projects_repo_->createProject(name, description);
    std::optional<Project> p = co_await self->projects_repo_->getProject(id);
    if (p) {
      self->projects_.prepend(*p);
      emit self->changed();
    }
    co_return p;
  }(this, std::move(name), std::move(description)));
}

QFuture<void> FcProjectController::renameProject(qint64 projectId, QString newName) {
  return tracked<void>([](FcProjectController* self, qint64 id, QString name) -> AsyncTask<void> {
    co_await self->projects_repo_->renameProject(id, name);
    co_await self->loadProjects();
  }(this, projectId, std::move(newName)));
}

QFuture<void> FcProjectController::deleteProject(qint64 projectId) {
  return tracked<void>([](FcProjectController* self, qint64 id) -> AsyncTask<void> {
    if (self->services_.showLoading) self->services_.showLoading(QStringLiteral("正在删除项目…"));
    std::exception_ptr failure;
    try {
      co_await self->projects_repo_->deleteProject(id);
      self->project_images_.remove(id);
      self->project_faces_.remove(id);
      self->project_avatars_.remove(id);
      self->projects_.removeIf([id](const Project& p) { return p.id == id; });
      emit self->changed();
    } catch (...) {
      failure = std::current_exception();
    }
    if (self->services_.releaseLoading) self->services_.releaseLoading();
    if (failure) std::rethrow_exception(failure);
  }(this, projectId));
}

AsyncTask<void> FcProjectController::refreshProject(qint64 projectId) {
  try {
    co_await projects_repo_->updateProjectStats(projectId);
    std::optional<Project> p = co_await projects_repo_->getProject(projectId);
    if (p) {
      for (Project& entry : projects_) {
        if (entry.id == projectId) entry = *p;
      }
      emit changed();
      QList<Project> one;
      one << *p;
      co_await loadCovers(one);
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("刷新项目信息失败: ") + errorText(e);
  }
}

AsyncTask<void> FcProjectController::refreshProjectCover(qint64 projectId) {
  try {
    auto it = std::find_if(projects_.begin(), projects_.end(), [projectId](const Project& p) { return p.id == projectId; });
    if (it == projects_.end()) throw StateError(QStringLiteral("项目不存在"));
    QList<Project> one;
    one << *it;
    co_await loadCovers(one);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("刷新项目封面失败: ") + errorText(e);
  }
}

}  // namespace zv::fc

#include "moc_fc_project_controller.cpp"
