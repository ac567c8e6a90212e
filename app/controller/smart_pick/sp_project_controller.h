#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "controller/project_list/project_list_controller_base.h"
#include "controller/project_list/project_list_edits.h"
#include "data/smart_pick/smart_pick_records.h"
#include "data/smart_pick/sp_image_repository.h"
#include "data/smart_pick/sp_project_repository.h"
#include "service/model/async_task.h"

namespace zv {

class AppDatabase;

// The smart-pick project list, newest first, with up to two cover photos
// per project; kept current through "sp_project_updated" (an id re-reads
// that project, anything else the whole list).
class SpProjectController : public ProjectListControllerBase, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  explicit SpProjectController(AppDatabase* database = nullptr, QObject* parent = nullptr);

  void onInit();
  const QList<SpProject>& projects() const { return list_.projects; }
  bool isLoading() const { return list_.loading; }
  const QHash<qint64, QStringList>& coverPaths() const { return list_.covers; }

  AsyncTask<void> loadProjects();
  AsyncTask<void> patchProjectInList(qint64 id);
  AsyncTask<std::optional<SpProject>> createProject(QString name, SpSmartPickSettings settings);
  AsyncTask<void> renameProject(qint64 id, QString newName);
  AsyncTask<void> deleteProject(qint64 id);

 signals:
  void loadingMessage(const QString& message);
  void loadingEnded();

 private:
  AsyncTask<void> refreshAllCovers();
  AsyncTask<void> refreshCoverForProject(qint64 id);

  OwnProjectList<SpProject, SpProjectRepository, QHash<qint64, QStringList>> list_;
  SpImageRepository images_repo_;
};

}  // namespace zv
