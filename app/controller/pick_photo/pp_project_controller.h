#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "controller/project_list/project_list_controller_base.h"
#include "controller/project_list/project_list_edits.h"
#include "data/pick_photo/pp_image_repository.h"
#include "data/pick_photo/pp_project.h"
#include "data/pick_photo/pp_project_repository.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "service/model/async_task.h"

namespace zv {

class AppDatabase;

// The pick project list, newest first, with up to nine cover rows per
// project (oldest first); kept current through "pp_project_updated",
// "pp_images_imported" and "pp_images_deleted", each of which re-reads the
// one project it names (a project not in the list is not added).
class PpProjectController : public ProjectListControllerBase, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  explicit PpProjectController(AppDatabase* database = nullptr, QObject* parent = nullptr);

  // Listens, makes sure a default pick preset exists, then loads.
  void onInit();
  // Completes when the first load after onInit is done.
  QFuture<void> initialLoad() const { return initial_load_; }

  AppDatabase& database() const { return db_; }
  const QList<PpProject>& projects() const { return list_.projects; }
  bool isLoading() const { return list_.loading; }
  // Absent: not read yet.
  const QHash<qint64, QList<PpImage>>& covers() const { return list_.covers; }

  AsyncTask<void> loadProjects();
  // None when the new row cannot be read back. No pick preset: the default.
  AsyncTask<std::optional<PpProject>> createProject(QString name, QString folderPath, std::optional<qint64> pickPresetId,
                                                    std::optional<qint64> retouchPresetId);
  AsyncTask<void> renameProject(qint64 id, QString name);
  // Under the overlay "正在删除项目…"; a failure ends the overlay and goes on.
  AsyncTask<void> deleteProject(qint64 id);
  // Phase 3, then the project's attached pages and its card learn of it.
  AsyncTask<void> markCompleted(qint64 id);

 signals:
  void loadingMessage(const QString& message);
  void loadingEnded();

 private:
  AsyncTask<void> bootstrap();
  // The new project's id once its row and its settings are stored.
  AsyncTask<qint64> createWithSettings(QString name, QString folderPath, std::optional<qint64> pickPresetId,
                                       std::optional<qint64> retouchPresetId);
  AsyncTask<void> loadCovers(QList<qint64> ids);
  AsyncTask<void> refreshProject(qint64 id);

  AppDatabase& db_;
  OwnProjectList<PpProject, PpProjectRepository, QHash<qint64, QList<PpImage>>> list_;
  PpImageRepository images_repo_;
  PpSettingsRepository settings_repo_;
  QFuture<void> initial_load_;
};

}  // namespace zv
