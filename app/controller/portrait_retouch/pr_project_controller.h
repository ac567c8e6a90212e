#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "data/portrait_retouch/pr_project.h"
#include "service/model/async_task.h"
#include "utils/event_bus.h"

namespace zv {

class AppDatabase;
class PrImageRepository;
class PrProjectRepository;

// Where the retouch project list gets its database and its busy overlay.
struct PrProjectListServices {
  AppDatabase* database = nullptr;  // none: the process-wide one
  std::function<void(const QString& message)> showLoading;
  std::function<void()> releaseLoading;
};

// The retouch project list and up to nine cover photos per project, kept
// current through the retouch events. changed() announces every change of
// projects(), isLoading() or projectImages().
class PrProjectController : public QObject {
  Q_OBJECT
 public:
  explicit PrProjectController(PrProjectListServices services = {}, QObject* parent = nullptr);
  ~PrProjectController() override;

  // Listens to "pr_project_updated", "pr_images_imported" and
  // "pr_images_deleted" (payload: a project id) and starts loadProjects.
  void onInit();
  void onClose();

  const QList<PrProject>& projects() const { return projects_; }
  bool isLoading() const { return is_loading_; }
  // A project without an entry has not been loaded or has no photos.
  const QHash<qint64, QList<PrImage>>& projectImages() const { return project_images_; }

  QFuture<void> loadProjects();
  // The new project, put first; none when it cannot be read back.
  QFuture<std::optional<PrProject>> createProject(QString name);
  QFuture<void> renameProject(qint64 projectId, QString newName);
  // Under the loading overlay "正在删除项目…".
  QFuture<void> deleteProject(qint64 projectId);
  // The refresh started by the last event (tests wait on it).
  QFuture<void> lastRefresh() const { return last_refresh_; }

 signals:
  void changed();

 private:
  AsyncTask<void> runLoadProjects();
  AsyncTask<void> loadProjectImages(QList<PrProject> projects);
  AsyncTask<void> refreshProject(qint64 projectId);

  PrProjectListServices services_;
  std::unique_ptr<PrProjectRepository> projects_repo_;
  std::unique_ptr<PrImageRepository> images_repo_;
  QList<PrProject> projects_;
  bool is_loading_ = false;
  QHash<qint64, QList<PrImage>> project_images_;
  QList<QPair<QString, EventBus::Handle>> listeners_;
  QFuture<void> last_refresh_;
};

}  // namespace zv
