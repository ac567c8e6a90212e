/*
 * Keeps the project list and its cover photos in memory in step with the database. Loads,
 * creations, renames, deletions and bus events run as coroutines that go through the two
 * repositories, store what they read in the shared members and then emit changed(). The bus
 * listeners hold a bare pointer to the controller, so they must be removed before it goes;
 * onClose() does that and the destructor calls it.
 */
#include "controller/portrait_retouch/pr_project_controller.h"

#include "data/database.h"
#include "data/portrait_retouch/pr_image_repository.h"
#include "data/portrait_retouch/pr_project_repository.h"
#include "utils/data_errors.h"

#include <QDebug>
#include <QPointer>

namespace zv {

namespace {

// any_cast needs the exact stored type, so an int id is accepted beside a qint64 one; any other
// payload gives none and the event is ignored.
std::optional<qint64> projectIdOf(const std::any& payload) {
  if (payload.type() == typeid(qint64)) return std::any_cast<qint64>(payload);
  if (payload.type() == typeid(int)) return std::any_cast<int>(payload);
  return std::nullopt;
}

}  // namespace

PrProjectController::PrProjectController(PrProjectListServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  AppDatabase& db = services_.database ? *services_.database : AppDatabase::instance();
  projects_repo_ = std::make_unique<PrProjectRepository>(db);
  images_repo_ = std::make_unique<PrImageRepository>(db);
}

PrProjectController::~PrProjectController() { onClose(); }

void PrProjectController::onInit() {
  // Registered listeners mark a running controller: a second call neither listens twice nor loads
  // again, while a call after onClose() starts afresh.
  if (!listeners_.isEmpty()) return;
  auto refresh = [this](const std::any& payload) {
    // Each event overwrites the stored future, so lastRefresh() follows the newest refresh only.
    if (const std::optional<qint64> id = projectIdOf(payload)) last_refresh_ = refreshProject(*id);
  };
  for (const char* name : {events::kPrProjectUpdated, events::kPrImagesImported, events::kPrImagesDeleted}) {
    listeners_ << qMakePair(QString::fromLatin1(name), bus().on(QString::fromLatin1(name), refresh));
  }
  loadProjects();
}

void PrProjectController::onClose() {
  for (const auto& [name, handle] : listeners_) bus().off(name, handle);
  listeners_.clear();
}

QFuture<void> PrProjectController::loadProjects() { return runLoadProjects(); }

// Every coroutine below checks after each wait that the list still exists:
// it may be disposed while a load is under way.
AsyncTask<void> PrProjectController::runLoadProjects() {
  QPointer<PrProjectController> self(this);
  is_loading_ = true;
  emit changed();
  // The failure is held back so that the loading flag falls and changed() goes out on both paths
  // before the caller sees the exception.
  std::exception_ptr failure;
  try {
    QList<PrProject> projects = co_await projects_repo_->getAllProjects();
    if (!self) co_return;
    projects_ = std::move(projects);
    // The projects are announced before their covers are read, so the list can be shown without
    // waiting for them.
    emit changed();
    co_await loadProjectImages(projects_);
    if (!self) co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  is_loading_ = false;
  emit changed();
  if (failure) std::rethrow_exception(failure);
}

// Takes the list by value: projects_ may be replaced while the query runs, and the coroutine keeps
// its own copy.
AsyncTask<void> PrProjectController::loadProjectImages(QList<PrProject> projects) {
  QPointer<PrProjectController> self(this);
  try {
    for (const PrProject& p : projects) {
      // Old covers go first, since the answer may hold no entry for a project whose last photo was
      // deleted.
      if (project_images_.remove(p.id) > 0) emit changed();
    }
    if (projects.isEmpty()) co_return;
    QList<qint64> ids;
    for (const PrProject& p : projects) ids << p.id;
    const QHash<qint64, QList<PrImage>> covers = co_await images_repo_->getProjectsImagesLimit(ids);
    if (!self) co_return;
    for (auto it = covers.begin(); it != covers.end(); ++it) project_images_.insert(it.key(), it.value());
    emit changed();
  } catch (const std::exception& e) {
    // A cover failure is logged and ends here, so the project list still counts as loaded.
    if (!self) co_return;
    qWarning().noquote() << QStringLiteral("加载项目封面失败: ") + errorText(e);
  }
}

QFuture<std::optional<PrProject>> PrProjectController::createProject(QString name) {
  // The lambda captures nothing: parameters are copied into the coroutine's frame, while captures
  // would die with the temporary lambda at the first wait.
  return [](QPointer<PrProjectController> self, QString name) -> AsyncTask<std::optional<PrProject>> {
    const qint64 id = co_await self->projects_repo_->createProject(name);
    if (!self) co_return std::nullopt;
    std::optional<PrProject> p = co_await self->projects_repo_->getProject(id);
    // The project is already in the database, so it is returned even when no list is left to put
    // it in.
    if (!self) co_return p;
    if (p) {
      self->projects_.prepend(*p);
      emit self->changed();
    }
    co_return p;
  }(this, std::move(name));
}

QFuture<void> PrProjectController::renameProject(qint64 projectId, QString newName) {
  return [](QPointer<PrProjectController> self, qint64 id, QString name) -> AsyncTask<void> {
    co_await self->projects_repo_->renameProject(id, name);
    if (!self) co_return;
    // Reads the whole list again, so whatever else the rename changes in the row or the order is
    // picked up too.
    co_await self->loadProjects();
  }(this, projectId, std::move(newName));
}

QFuture<void> PrProjectController::deleteProject(qint64 projectId) {
  return [](QPointer<PrProjectController> self, qint64 id) -> AsyncTask<void> {
    // The overlay is released whatever happens to the list meanwhile.
    const std::function<void()> release = self->services_.releaseLoading;
    if (self->services_.showLoading) self->services_.showLoading(QStringLiteral("正在删除项目…"));
    std::exception_ptr failure;
    try {
      co_await self->projects_repo_->deleteProject(id);
      if (!self) {
        if (release) release();
        co_return;
      }
      self->project_images_.remove(id);
      self->projects_.removeIf([id](const PrProject& p) { return p.id == id; });
      emit self->changed();
    } catch (...) {
      failure = std::current_exception();
    }
    if (release) release();
    if (failure) std::rethrow_exception(failure);
  }(this, projectId);
}

AsyncTask<void> PrProjectController::refreshProject(qint64 projectId) {
  QPointer<PrProjectController> self(this);
  try {
    // The counts are written before the row is read, so the row fetched next carries the new ones.
    co_await projects_repo_->updateProjectStats(projectId);
    if (!self) co_return;
    const std::optional<PrProject> p = co_await projects_repo_->getProject(projectId);
    if (!self) co_return;
    if (p) {
      // The entry is replaced where it stands; a refresh neither reorders the list nor adds a
      // project to it.
      for (PrProject& entry : projects_) {
        if (entry.id == projectId) {
          entry = *p;
          break;
        }
      }
      emit changed();
      QList<PrProject> one;
      one << *p;
      co_await loadProjectImages(one);
    }
  } catch (const std::exception& e) {
    if (!self) co_return;
    qWarning().noquote() << QStringLiteral("刷新项目信息失败: ") + errorText(e);
  }
}

}  // namespace zv

#include "moc_pr_project_controller.cpp"
