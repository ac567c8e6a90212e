/*
 * Keeps the list of roster projects and their cover pictures in step with the database. A load
 * replaces the list, announces it and then starts a separate pass that finds the covers in small
 * groups, so cards can appear before their pictures. While subscribed, an update event on the bus
 * runs the same load again. Creating and deleting edit the list in place after the database step,
 * whereas renaming reloads it. The bus listener holds a plain pointer to the controller, so it
 * must be taken off before the controller goes.
 */
#include "controller/group_photo_roster/gpr_project_controller.h"

#include <QPointer>
#include <QPromise>
#include <QTimer>

#include "controller/group_photo_roster/gpr_detail_controller_registry.h"
#include "data/database.h"
#include "service/native/image_operations.h"
#include "utils/event_bus.h"

namespace zv {

namespace {

// Ten projects make groups of 4, 4 and 2, with one changed() after each group.
constexpr int kCoverGroup = 4;

// A timer of 0 ms hands control back to the event loop, so waiting events such as painting get
// their turn between two groups.
QFuture<void> coverGroupPause(QObject* context) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QTimer::singleShot(0, context, [promise] { promise->finish(); });
  return promise->future();
}

}  // namespace

GprProjectController::GprProjectController(AppDatabase* database, QObject* parent,
                                           GprCoverThumbnailMaker makeThumbnail)
    : QObject(parent),
      project_repository_(database ? *database : AppDatabase::instance()),
      store_repository_(database ? *database : AppDatabase::instance()),
      make_thumbnail_(makeThumbnail ? std::move(makeThumbnail) : GprCoverThumbnailMaker(&generateCenterCropThumbnail)) {}

// Closing twice does no harm: onClose returns at once when no listener is held.
GprProjectController::~GprProjectController() { onClose(); }

void GprProjectController::onInit() {
  // A second call loads again but does not subscribe twice, which would double the loads for each
  // event.
  if (!update_listener_) {
    update_listener_ = bus().on(QString::fromLatin1(events::kGprProjectUpdated), [this](const std::any&) {
      loadProjects();
    });
  }
  loadProjects();
}

void GprProjectController::onClose() {
  if (!update_listener_) return;
  bus().off(QString::fromLatin1(events::kGprProjectUpdated), *update_listener_);
  update_listener_.reset();
}

QFuture<void> GprProjectController::loadProjects() { return loadProjectsTask(); }

// A failed read is kept until the flag is lowered and announced, then thrown on to the caller. The
// old list stays in that case and no cover pass starts.
AsyncTask<void> GprProjectController::loadProjectsTask() {
  is_loading_ = true;
  emit changed();
  std::exception_ptr failure;
  try {
    projects_ = co_await project_repository_.getAllProjects();
  } catch (...) {
    failure = std::current_exception();
  }
  is_loading_ = false;
  emit changed();
  if (failure) std::rethrow_exception(failure);
  // Not awaited, so the returned future finishes before the covers do; coversLoaded() marks their
  // end. The pass gets its own copy of the list, which may change meanwhile.
  loadThumbPaths(projects_);
}

// Gives none for a project without a folder path or without a stored photo.
AsyncTask<std::optional<QString>> GprProjectController::coverOf(GprProject project) {
  if (project.path.isEmpty()) co_return std::nullopt;
  const GprCoverThumbnailMaker make = make_thumbnail_;
  const std::optional<GprGroupImage> image = co_await store_repository_.getGroupImage(project.id);
  if (!image || image->storedPath.isEmpty()) co_return std::nullopt;
  co_return co_await resolveGprProjectListCover(image->storedPath, project.path, make);
}

AsyncTask<void> GprProjectController::loadThumbPaths(QList<GprProject> projects) {
  QPointer<GprProjectController> alive(this);
  for (qsizetype first = 0; first < projects.size(); first += kCoverGroup) {
    const QList<GprProject> group = projects.mid(first, kCoverGroup);
    QList<QFuture<std::optional<QString>>> lookups;
    // The whole group is started before the first wait below, so its lookups can overlap.
    for (const GprProject& p : group) lookups.push_back(coverOf(p));
    QList<std::optional<QString>> found;
    for (QFuture<std::optional<QString>>& f : lookups) {
      std::optional<QString> cover;
      try {
        cover = co_await f;
      } catch (...) {
        // A card without a cover still shows.
      }
      // A failed lookup adds an empty entry too, which keeps found[i] in line with group[i].
      found.push_back(cover);
    }
    // The controller may have been deleted during the waits, so this look comes before its members
    // are touched again.
    if (!alive) co_return;
    for (qsizetype i = 0; i < group.size(); ++i) project_covers_.insert(group[i].id, found[i]);
    emit changed();
    co_await coverGroupPause(this);
    if (!alive) co_return;
  }
  // Also sent for an empty list, where the loop does not run.
  emit coversLoaded();
}

QFuture<std::optional<GprProject>> GprProjectController::createProject(QString name) {
  return createTask(std::move(name));
}

AsyncTask<std::optional<GprProject>> GprProjectController::createTask(QString name) {
  const qint64 id = co_await project_repository_.createProject(name);
  std::optional<GprProject> project = co_await project_repository_.getProject(id);
  if (project) {
    projects_.prepend(*project);
    // The empty entry says that the project has no cover yet.
    project_covers_.insert(project->id, std::nullopt);
    emit changed();
  }
  co_return project;
}

QFuture<void> GprProjectController::renameProject(qint64 id, QString name) { return renameTask(id, std::move(name)); }

AsyncTask<void> GprProjectController::renameTask(qint64 id, QString name) {
  co_await project_repository_.renameProject(id, name);
  co_await loadProjects();
}

QFuture<void> GprProjectController::deleteProject(qint64 id) { return deleteTask(id); }

AsyncTask<void> GprProjectController::deleteTask(qint64 id) {
  if (show_loading_) show_loading_(QStringLiteral("正在删除项目…"));
  std::exception_ptr failure;
  try {
    // The database goes first: if it throws, the open page's controller, the cover and the list
    // entry all stay.
    co_await project_repository_.deleteProject(id);
    gprDetailControllers().remove(GprProjectDetailController::tagFor(id));
    project_covers_.remove(id);
    projects_.removeIf([id](const GprProject& p) { return p.id == id; });
    emit changed();
  } catch (...) {
    failure = std::current_exception();
  }
  // The overlay is released on success and on failure alike, before the error is thrown on.
  if (release_loading_) release_loading_();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace zv

#include "moc_gpr_project_controller.cpp"
