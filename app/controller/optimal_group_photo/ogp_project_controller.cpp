#include "controller/optimal_group_photo/ogp_project_controller.h"

#include "data/database.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_image_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "utils/data_errors.h"

#include <QDebug>
#include <QFutureWatcher>

#include <algorithm>

namespace zv::ogp {

namespace {

constexpr qsizetype kImageBatch = 6;
constexpr qsizetype kAvatarBatch = 4;

bool ogpPayloadId(const std::any& payload, qint64* id) {
  if (payload.type() == typeid(qint64)) *id = std::any_cast<qint64>(payload);
  else if (payload.type() == typeid(int)) *id = std::any_cast<int>(payload);
  else return false;
  return true;
}

}  // namespace

OgpProjectController::OgpProjectController(OgpProjectListServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  AppDatabase& db = services_.database ? *services_.database : AppDatabase::instance();
  projects_repo_ = std::make_unique<OgpProjectRepository>(db);
  images_repo_ = std::make_unique<OgpImageRepository>(db);
  clusters_repo_ = std::make_unique<OgpClusterRepository>(db);
}

OgpProjectController::~OgpProjectController() { onClose(); }

void OgpProjectController::onInit() {
  auto refresh = [this](const std::any& p) {
    qint64 id = 0;
    if (ogpPayloadId(p, &id)) tracked(QFuture<void>(refreshProject(id)));
  };
  for (const char* name : {events::kOgpProjectUpdated, events::kOgpImagesImported, events::kOgpImagesDeleted}) {
    listeners_ << qMakePair(QString::fromLatin1(name), bus().on(name, refresh));
  }
  listeners_ << qMakePair(QString::fromLatin1(events::kOgpProjectCoverUpdated),
                          bus().on(events::kOgpProjectCoverUpdated, [this](const std::any& p) {
                            qint64 id = 0;
                            if (ogpPayloadId(p, &id)) tracked(QFuture<void>(refreshProjectCover(id)));
                          }));
  loadProjects();
}

void OgpProjectController::onClose() {
  for (const auto& [name, handle] : listeners_) bus().off(name, handle);
  listeners_.clear();
}

void OgpProjectController::release() {
  onClose();
  setParent(nullptr);
  release_requested_ = true;
  if (running_ == 0) deleteLater();
}

void OgpProjectController::track(QFuture<void> f) {
  if (f.isFinished()) return;
  ++running_;
  auto* watcher = new QFutureWatcher<void>();
  connect(watcher, &QFutureWatcherBase::finished, watcher, [this, watcher] {
    watcher->deleteLater();
    if (--running_ == 0 && release_requested_) deleteLater();
  });
  watcher->setFuture(f);
}

QFuture<void> OgpProjectController::loadProjects() { return tracked(QFuture<void>(runLoadProjects())); }

AsyncTask<void> OgpProjectController::runLoadProjects() {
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

AsyncTask<void> OgpProjectController::loadProjectImages(QList<OgpProject> projects) {
  try {
    co_await loadCards(projects);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("ogp load covers: ") + errorText(e);
  }
}

AsyncTask<void> OgpProjectController::loadCards(QList<OgpProject> projects) {
  for (const OgpProject& p : projects) {
    project_images_.remove(p.id);
    project_faces_.remove(p.id);
    project_avatars_.remove(p.id);
  }
  emit changed();
  QList<OgpProject> plain;
  QList<OgpProject> clustered;
  for (const OgpProject& p : projects) (p.isClustered ? clustered : plain) << p;
  for (qsizetype start = 0; start < plain.size(); start += kImageBatch) {
    QList<qint64> ids;
    for (qsizetype i = start; i < std::min(plain.size(), start + kImageBatch); ++i) ids << plain[i].id;
    const QHash<qint64, QList<OgpImageModel>> photos = co_await images_repo_->getProjectsImagesLimit(ids);
    for (auto it = photos.begin(); it != photos.end(); ++it) project_images_.insert(it.key(), it.value());
    emit changed();
  }
  for (qsizetype start = 0; start < clustered.size(); start += kAvatarBatch) {
    const qsizetype end = std::min(clustered.size(), start + kAvatarBatch);
    QList<QFuture<QList<OgpFaceModel>>> reads;
    for (qsizetype i = start; i < end; ++i) reads << clusters_repo_->getProjectClustersRepresentativeFaces(clustered[i].id);
    QList<QList<OgpFaceModel>> faceLists;
    QList<QFuture<QList<std::optional<QString>>>> avatars;
    for (qsizetype i = start; i < end; ++i) {
      faceLists << co_await reads[i - start];
      QList<fc::FaceModel> asFc;
      for (const OgpFaceModel& f : faceLists.last()) asFc << ogpFaceToFcFace(f);
      avatars << (services_.resolveCoverAvatars
                      ? services_.resolveCoverAvatars(asFc, clustered[i].path)
                      : QtFuture::makeReadyFuture(QList<std::optional<QString>>(asFc.size())));
    }
    for (qsizetype i = start; i < end; ++i) {
      const qint64 id = clustered[i].id;
      project_faces_.insert(id, faceLists[i - start]);
      project_avatars_.insert(id, co_await avatars[i - start]);
    }
    emit changed();
  }
}

QFuture<std::optional<OgpProject>> OgpProjectController::createProject(QString name, bool autoDetectClosedEye) {
  return tracked<std::optional<OgpProject>>(
      [](OgpProjectController* self, QString name, bool closedEye) -> AsyncTask<std::optional<OgpProject>> {
        const qint64 id = co_await self->projects_repo_->createProject(name, closedEye);
        std::optional<OgpProject> p = co_await self->projects_repo_->getProject(id);
        if (p) {
          self->projects_.prepend(*p);
          emit self->changed();
        }
        co_return p;
      }(this, std::move(name), autoDetectClosedEye));
}

QFuture<void> OgpProjectController::renameProject(qint64 projectId, QString newName) {
  return tracked<void>([](OgpProjectController* self, qint64 id, QString name) -> AsyncTask<void> {
    co_await self->projects_repo_->renameProject(id, name);
    co_await self->loadProjects();
    bus().emitEvent(QString::fromLatin1(events::kOgpProjectUpdated), id);
  }(this, projectId, std::move(newName)));
}

QFuture<void> OgpProjectController::deleteProject(qint64 projectId) {
  return tracked<void>([](OgpProjectController* self, qint64 id) -> AsyncTask<void> {
    co_await self->projects_repo_->deleteProject(id);
    self->projects_.removeIf([id](const OgpProject& p) { return p.id == id; });
    self->project_images_.remove(id);
    self->project_faces_.remove(id);
    self->project_avatars_.remove(id);
    emit self->changed();
  }(this, projectId));
}

AsyncTask<void> OgpProjectController::refreshProject(qint64 projectId) {
  try {
    co_await projects_repo_->updateProjectStats(projectId);
    const std::optional<OgpProject> p = co_await projects_repo_->getProject(projectId);
    if (p) {
      for (OgpProject& entry : projects_) {
        if (entry.id == projectId) entry = *p;
      }
      emit changed();
      QList<OgpProject> one;
      one << *p;
      co_await loadProjectImages(one);
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("ogp refresh project: ") + errorText(e);
  }
}

AsyncTask<void> OgpProjectController::refreshProjectCover(qint64 projectId) {
  const auto it =
      std::find_if(projects_.begin(), projects_.end(), [projectId](const OgpProject& p) { return p.id == projectId; });
  if (it == projects_.end()) {
    qWarning().noquote() << QStringLiteral("ogp refresh cover: ") + QStringLiteral("项目 %1 不在列表中").arg(projectId);
    co_return;
  }
  QList<OgpProject> one;
  one << *it;
  co_await loadProjectImages(one);
}

}  // namespace zv::ogp

#include "moc_ogp_project_controller.cpp"
