#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "data/face_cluster/fc_records.h"
#include "service/model/async_task.h"
#include "utils/event_bus.h"

namespace zv {
class AppDatabase;
}

namespace zv::fc {

class ClusterRepository;
class ImageRepository;
class ProjectRepository;

// Where the project list gets its cover avatars and its busy overlay.
struct FcProjectListServices {
  AppDatabase* database = nullptr;  // none: the process-wide one
  // Cached square crops for the faces (none where no crop could be made).
  std::function<QFuture<QList<std::optional<QString>>>(const QList<FaceModel>& faces, const QString& projectPath)>
      resolveCoverAvatars;
  std::function<void(const QString& message)> showLoading;
  std::function<void()> releaseLoading;
};

// The face-clustering project list with the cover material of each card:
// up to 9 photos of an unclustered project, the representative faces and
// their avatar files of a clustered one. Kept current through the
// face-clustering events. changed() announces every change.
class FcProjectController : public QObject {
  Q_OBJECT
 public:
  explicit FcProjectController(FcProjectListServices services, QObject* parent = nullptr);
  ~FcProjectController() override;

  void onInit();
  void onClose();
  // For an owner that goes away: closes, leaves the parent and deletes
  // itself once the operations still running have finished, since they go
  // on touching the controller after each await.
  void release();

  const QList<Project>& projects() const { return projects_; }
  bool isLoading() const { return is_loading_; }
  const QHash<qint64, QList<ImageModel>>& projectImages() const { return project_images_; }
  const QHash<qint64, QList<FaceModel>>& projectFaces() const { return project_faces_; }
  const QHash<qint64, QList<std::optional<QString>>>& projectAvatars() const { return project_avatars_; }

  QFuture<void> loadProjects();
  // The new project, put first; none when it cannot be read back.
  QFuture<std::optional<Project>> createProject(QString name, std::optional<QString> description = std::nullopt);
  QFuture<void> renameProject(qint64 projectId, QString newName);
  QFuture<void> deleteProject(qint64 projectId);
  // The cover loading started by the last loadProjects (tests wait on it).
  QFuture<void> coverLoad() const { return cover_load_; }

 signals:
  void changed();

 private:
  // Counts `f` as running until it finishes.
  void track(QFuture<void> f);
  template <typename T>
  QFuture<T> tracked(QFuture<T> f) {
    track(QFuture<void>(f));
    return f;
  }

  AsyncTask<void> runLoadProjects();
  AsyncTask<void> loadProjectImages(QList<Project> projects);
  AsyncTask<void> refreshProject(qint64 projectId);
  AsyncTask<void> refreshProjectCover(qint64 projectId);
  AsyncTask<void> loadCovers(QList<Project> projects);

  FcProjectListServices services_;
  std::unique_ptr<ProjectRepository> projects_repo_;
  std::unique_ptr<ImageRepository> images_repo_;
  std::unique_ptr<ClusterRepository> clusters_repo_;
  QList<Project> projects_;
  bool is_loading_ = true;
  QHash<qint64, QList<ImageModel>> project_images_;
  QHash<qint64, QList<FaceModel>> project_faces_;
  QHash<qint64, QList<std::optional<QString>>> project_avatars_;
  QFuture<void> cover_load_;
  QList<QPair<QString, EventBus::Handle>> listeners_;
  int running_ = 0;
  bool release_requested_ = false;
};

}  // namespace zv::fc
