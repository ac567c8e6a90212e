#include "controller/face_cluster/fc_project_controller.h"

#include "controller/project_list/project_list_controller_impl.h"
#include "data/face_cluster/cluster_repository.h"
#include "data/face_cluster/image_repository.h"
#include "data/face_cluster/project_repository.h"

namespace zv {
template class ProjectListController<fc::FcProjectListTraits>;
}

namespace zv::fc {

QFuture<std::optional<Project>> FcProjectController::createProject(QString name, std::optional<QString> description) {
  return createWith(std::move(name), std::move(description));
}

}  // namespace zv::fc
