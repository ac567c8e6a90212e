#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

#include "controller/project_list/project_list_controller.h"
#include "data/face_cluster/fc_records.h"
#include "utils/event_bus.h"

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

struct FcProjectListTraits {
  using Project = fc::Project;
  using Image = ImageModel;
  using Face = FaceModel;
  using Services = FcProjectListServices;
  using ProjectRepo = ProjectRepository;
  using ImageRepo = ImageRepository;
  using ClusterRepo = ClusterRepository;
  static constexpr std::array kRefreshEvents{events::kFcProjectUpdated, events::kFcImagesImported,
                                             events::kFcImagesDeleted};
  static constexpr const char* kCoverEvent = events::kFcProjectCoverUpdated;
  static constexpr const char* kRenamedEvent = nullptr;
  static const QList<FaceModel>& coverFaces(const QList<FaceModel>& faces) { return faces; }
};

}  // namespace zv::fc

namespace zv {
extern template class ProjectListController<fc::FcProjectListTraits>;
}

namespace zv::fc {

// The face-clustering project list; deleting shows the busy overlay.
class FcProjectController : public ProjectListController<FcProjectListTraits> {
 public:
  using ProjectListController::ProjectListController;
  QFuture<std::optional<Project>> createProject(QString name, std::optional<QString> description = std::nullopt);
};

}  // namespace zv::fc
