#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "data/group_photo_roster/gpr_project_repository.h"
#include "data/group_photo_roster/gpr_store_repository.h"
#include "service/model/async_task.h"
#include "utils/gpr_project_list_cover.h"

namespace zv {

class AppDatabase;

// The roster project list: its two repositories on the shared database, the
// projects shown, the loading flag and each card's cover photo. changed()
// announces every change.
class GprProjectController : public QObject {
  Q_OBJECT
 public:
  // None: the process-wide database and the engine's centre crop.
  explicit GprProjectController(AppDatabase* database = nullptr, QObject* parent = nullptr,
                                GprCoverThumbnailMaker makeThumbnail = {});
  ~GprProjectController() override;

  // Registry hooks: follow "gpr_project_updated" and load; stop following.
  void onInit();
  void onClose();
  // Reloads the list; the covers follow in the background, four at a time.
  QFuture<void> loadProjects();

  // A new project, put at the front with no cover; none when it cannot be
  // read back.
  QFuture<std::optional<GprProject>> createProject(QString name);
  QFuture<void> renameProject(qint64 id, QString name);
  // Removes the project, its folders and an open page's controller, under
  // the loading overlay of [showLoading] / [releaseLoading].
  QFuture<void> deleteProject(qint64 id);
  void setLoadingHooks(std::function<void(const QString&)> show, std::function<void()> release) {
    show_loading_ = std::move(show);
    release_loading_ = std::move(release);
  }

  GprProjectRepository& projectRepository() { return project_repository_; }
  GprStoreRepository& storeRepository() { return store_repository_; }
  const QList<GprProject>& projects() const { return projects_; }
  bool isLoading() const { return is_loading_; }
  // Project id to the cover image of its card (none while it has no photo).
  const QHash<qint64, std::optional<QString>>& projectCovers() const { return project_covers_; }

 signals:
  void changed();
  // One pass of covers has ended (tests wait for it).
  void coversLoaded();

 private:
  AsyncTask<void> loadProjectsTask();
  AsyncTask<void> loadThumbPaths(QList<GprProject> projects);
  AsyncTask<std::optional<QString>> coverOf(GprProject project);

  AsyncTask<std::optional<GprProject>> createTask(QString name);
  AsyncTask<void> renameTask(qint64 id, QString name);
  AsyncTask<void> deleteTask(qint64 id);

  GprProjectRepository project_repository_;
  GprStoreRepository store_repository_;
  GprCoverThumbnailMaker make_thumbnail_;
  QList<GprProject> projects_;
  bool is_loading_ = false;
  QHash<qint64, std::optional<QString>> project_covers_;
  std::optional<quint64> update_listener_;
  std::function<void(const QString&)> show_loading_;
  std::function<void()> release_loading_;
};

}  // namespace zv
