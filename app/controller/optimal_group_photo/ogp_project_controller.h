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
#include "data/optimal_group_photo/ogp_records.h"
#include "service/model/async_task.h"
#include "utils/event_bus.h"

namespace zv {
class AppDatabase;
}

namespace zv::ogp {

class OgpClusterRepository;
class OgpImageRepository;
class OgpProjectRepository;

// Where the group-photo project list gets its cover avatars.
struct OgpProjectListServices {
  AppDatabase* database = nullptr;  // none: the process-wide one
  // Cached square crops for the faces (none where no crop could be made).
  std::function<QFuture<QList<std::optional<QString>>>(const QList<fc::FaceModel>& faces, const QString& projectPath)>
      resolveCoverAvatars;
};

// The group-photo project list, newest first, with each card's material:
// up to 9 photos of a project not yet clustered, the representative faces
// and their avatar files of a clustered one. Kept current through the ogp_*
// events. changed() announces every change.
class OgpProjectController : public QObject {
  Q_OBJECT
 public:
  explicit OgpProjectController(OgpProjectListServices services, QObject* parent = nullptr);
  ~OgpProjectController() override;

  void onInit();
  void onClose();
  // For an owner that goes away: closes and deletes itself once the
  // operations still running have finished.
  void release();

  const QList<OgpProject>& projects() const { return projects_; }
  bool isLoading() const { return is_loading_; }
  const QHash<qint64, QList<OgpImageModel>>& projectImages() const { return project_images_; }
  const QHash<qint64, QList<OgpFaceModel>>& projectFaces() const { return project_faces_; }
  const QHash<qint64, QList<std::optional<QString>>>& projectAvatars() const { return project_avatars_; }

  // Fails with the read's error after clearing isLoading.
  QFuture<void> loadProjects();
  // The new project, put first; none when it cannot be read back.
  QFuture<std::optional<OgpProject>> createProject(QString name, bool autoDetectClosedEye);
  // Reloads the list and announces ogp_project_updated.
  QFuture<void> renameProject(qint64 projectId, QString newName);
  QFuture<void> deleteProject(qint64 projectId);
  // The card loading started last (tests wait on it).
  QFuture<void> coverLoad() const { return cover_load_; }

 signals:
  void changed();

 private:
  void track(QFuture<void> f);
  template <typename T>
  QFuture<T> tracked(QFuture<T> f) {
    track(QFuture<void>(f));
    return f;
  }

  AsyncTask<void> runLoadProjects();
  AsyncTask<void> loadProjectImages(QList<OgpProject> projects);
  AsyncTask<void> loadCards(QList<OgpProject> projects);
  AsyncTask<void> refreshProject(qint64 projectId);
  AsyncTask<void> refreshProjectCover(qint64 projectId);

  OgpProjectListServices services_;
  std::unique_ptr<OgpProjectRepository> projects_repo_;
  std::unique_ptr<OgpImageRepository> images_repo_;
  std::unique_ptr<OgpClusterRepository> clusters_repo_;
  QList<OgpProject> projects_;
  bool is_loading_ = true;
  QHash<qint64, QList<OgpImageModel>> project_images_;
  QHash<qint64, QList<OgpFaceModel>> project_faces_;
  QHash<qint64, QList<std::optional<QString>>> project_avatars_;
  QFuture<void> cover_load_;
  QList<QPair<QString, EventBus::Handle>> listeners_;
  int running_ = 0;
  bool release_requested_ = false;
};

}  // namespace zv::ogp
