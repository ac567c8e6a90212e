/*
 * Creates a pick project over a folder and makes its thumbnails before the pick server is asked
 * for them. A created project is remembered in made_, and openPickPage looks only there, so
 * creation must have finished on the same object first. makePickThumbs reads the project from the
 * database instead and works for any stored one. The page opener and the list finder are shared by
 * all instances.
 */
#include "controller/pick_photo/pp_pick_project_hand_over.h"

#include "controller/pick_photo/pp_project_controller.h"
#include "data/database.h"
#include "data/pick_photo/pp_project_repository.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "service/errors/error_format.h"
#include "service/native/image_operations.h"
#include "service/pick_server/pick_thumb_cache.h"
#include "utils/data_errors.h"
#include "utils/event_bus.h"
#include "utils/import_path_filter.h"

#include <QDebug>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

namespace {

// Built on first use, so installing an opener does not depend on the order in which statics are
// initialized. It stays empty until one is set, which openPickPage checks.
PpPickProjectHandOver::PageOpener& ppHandOverOpener() {
  static PpPickProjectHandOver::PageOpener opener;
  return opener;
}

PpPickProjectHandOver::ListFinder& ppHandOverList() {
  static PpPickProjectHandOver::ListFinder finder;
  return finder;
}

}  // namespace

// A null database is kept as it is and resolved when a method runs, so building the process-wide
// instance does not touch the application's database.
PpPickProjectHandOver::PpPickProjectHandOver(AppDatabase* database)
    : database_(database), make_thumb_(resizePickThumbWithWatermark), thumb_cache_(std::make_shared<PickThumbCache>()) {}

void PpPickProjectHandOver::setPageOpener(PageOpener opener) { ppHandOverOpener() = std::move(opener); }

void PpPickProjectHandOver::setListFinder(ListFinder finder) { ppHandOverList() = std::move(finder); }

QFuture<qint64> PpPickProjectHandOver::createFromFolder(const QString& name, const QString& folder) {
  return create(name, folder);
}

// Name and folder are taken by value because the coroutine may resume after the references given
// to createFromFolder are gone.
AsyncTask<qint64> PpPickProjectHandOver::create(QString name, QString folder) {
  AppDatabase& db = database_ ? *database_ : AppDatabase::instance();
  PpProjectRepository projects(db);
  PpSettingsRepository settings(db);
  // The row is stored first because the settings are created for its id.
  QFuture<qint64> created = projects.createProject(name, folder, std::nullopt);
  const qint64 id = co_await created;
  QFuture<qint64> preset = settings.getDefaultPickPresetId();
  const qint64 presetId = co_await preset;
  QFuture<PpProjectSettings> made = settings.createProjectSettingsFromPickPreset(id, presetId);
  co_await made;
  QFuture<std::optional<PpProject>> read = projects.getProject(id);
  const std::optional<PpProject> project = co_await read;
  // openPickPage hands on this copy. If the row cannot be read back, the id is still returned, but
  // openPickPage answers false for it.
  if (project) made_.insert(id, *project);
  // An open list is reloaded because its handler for the event refreshes only projects it already
  // shows. The reload is awaited, so it is over before the caller gets the id. An unset finder and
  // one that returns null both lead to the event.
  PpProjectController* list = ppHandOverList() ? ppHandOverList()() : nullptr;
  if (list) {
    QFuture<void> reload = list->loadProjects();
    co_await reload;
  } else {
    EventBus::instance().emitEvent(QLatin1String(events::kPpProjectUpdated), id);
  }
  co_return id;
}

bool PpPickProjectHandOver::openPickPage(qint64 projectId) {
  const auto it = made_.constFind(projectId);
  if (it == made_.constEnd() || !ppHandOverOpener()) return false;
  ppHandOverOpener()(*it);
  return true;
}

QFuture<void> PpPickProjectHandOver::makePickThumbs(qint64 projectId, QStringList photos) {
  return makeThumbs(projectId, std::move(photos));
}

AsyncTask<void> PpPickProjectHandOver::makeThumbs(qint64 projectId, QStringList photos) {
  AppDatabase& db = database_ ? *database_ : AppDatabase::instance();
  PpProjectRepository projects(db);
  PpSettingsRepository settings(db);
  // All three reads are requested before the first is awaited, so none is held back until
  // another's result has arrived.
  QFuture<std::optional<PpProject>> readProject = projects.getProject(projectId);
  QFuture<int> readEdge = projects.getRemotePickThumbMaxEdge(projectId);
  QFuture<std::optional<PpProjectSettings>> readSettings = settings.getProjectSettings(projectId);
  const std::optional<PpProject> project = co_await readProject;
  const int edge = co_await readEdge;
  const std::optional<PpProjectSettings> rules = co_await readSettings;
  if (!project) co_return;
  // The maker and the cache are copied, so a maker set later does not affect a run under way, and
  // the cache lives as long as a job holds it.
  const ThumbMaker maker = make_thumb_;
  const std::shared_ptr<PickThumbCache> cache = thumb_cache_;
  QStringList failed;
  for (const QString& photo : photos) {
    // The path as the project's scan lists it, which the server keys by.
    const QString source = normalizeImportPath(photo);
    // The file check runs on a pool thread. A thumbnail already in the folder empties the place,
    // so calling again for the same photos skips those made before.
    QFuture<std::optional<PickThumbPlace>> planned = QtConcurrent::run([source, edge, project, rules] {
      std::optional<PickThumbPlace> place = pickThumbPlaceOf(source, edge, project, rules);
      if (place && QFileInfo::exists(QDir(place->folder).filePath(place->name))) place.reset();
      return place;
    });
    const std::optional<PickThumbPlace> place = co_await planned;
    if (!place) continue;
    QString why;
    // Failures are caught for each photo, so one that cannot be made or stored does not keep the
    // rest from being tried.
    try {
      QFuture<QByteArray> made = maker(source, quint32(edge), 82, place->json);
      const QByteArray jpeg = co_await made;
      // An empty string means stored, so a failure without a message gets a text of its own;
      // otherwise it would pass for success.
      QFuture<QString> stored = QtConcurrent::run([cache, place, jpeg] {
        QString error;
        return cache->store(place->folder, place->name, jpeg, &error) ? QString()
                                                                       : (error.isEmpty() ? QStringLiteral("未知原因") : error);
      });
      why = co_await stored;
    } catch (...) {
      why = formatUserError(std::current_exception());
    }
    if (!why.isEmpty()) failed << QFileInfo(source).fileName() + QStringLiteral("（") + why + QStringLiteral("）");
  }
  // The server makes these when a guest asks, as it always did.
  if (!failed.isEmpty()) {
    // Failed photos are only logged, and the returned future still completes normally.
    qWarning().noquote() << QStringLiteral("[选片] %1 张缩略图未能预先生成，将由选片服务按需生成: ").arg(failed.size()) +
                                failed.join(QStringLiteral("、"));
  }
}

// Pages have to share this one instance, since a project created through another would not be
// found in its made_.
PpPickProjectHandOver& processPickProjectHandOver() {
  static PpPickProjectHandOver handOver;
  return handOver;
}

}  // namespace zv
