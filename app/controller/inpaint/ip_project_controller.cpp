#include "controller/inpaint/ip_project_controller.h"

#include "controller/project_list/project_list_controller_impl.h"
#include "data/inpaint/ip_image_repository.h"
#include "data/inpaint/ip_project_repository.h"

namespace zv {

template class ProjectListController<IpProjectListTraits>;

QFuture<std::optional<IpProject>> IpProjectController::createProject(QString name) {
  return createWith(std::move(name));
}

}  // namespace zv
