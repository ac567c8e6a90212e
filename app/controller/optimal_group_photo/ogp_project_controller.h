#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

#include "controller/project_list/project_list_controller.h"
#include "data/face_cluster/fc_records.h"
#include "data/optimal_group_photo/ogp_records.h"
#include "utils/event_bus.h"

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
  // The loading overlay a deletion runs behind.
  std::function<void(const QString& message)> showLoading;
  std::function<void()> releaseLoading;
};

struct OgpProjectListTraits {
  using Project = OgpProject;
  using Image = OgpImageModel;
  using Face = OgpFaceModel;
  using Services = OgpProjectListServices;
  using ProjectRepo = OgpProjectRepository;
  using ImageRepo = OgpImageRepository;
  using ClusterRepo = OgpClusterRepository;
  static constexpr std::array kRefreshEvents{events::kOgpProjectUpdated, events::kOgpImagesImported,
                                             events::kOgpImagesDeleted};
  static constexpr const char* kCoverEvent = events::kOgpProjectCoverUpdated;
  static constexpr const char* kRenamedEvent = events::kOgpProjectUpdated;
  // The avatar cache crops face-clustering faces.
  static QList<fc::FaceModel> coverFaces(const QList<OgpFaceModel>& faces);
};

}  // namespace zv::ogp

namespace zv {
extern template class ProjectListController<ogp::OgpProjectListTraits>;
}

namespace zv::ogp {

// The group-photo project list; a rename is announced as ogp_project_updated.
class OgpProjectController : public ProjectListController<OgpProjectListTraits> {
 public:
  using ProjectListController::ProjectListController;
  QFuture<std::optional<OgpProject>> createProject(QString name, bool autoDetectClosedEye);
};

}  // namespace zv::ogp
