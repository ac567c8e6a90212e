#include "controller/portrait_matting/pm_project_controller.h"

#include "controller/project_list/project_list_controller_impl.h"
#include "data/portrait_matting/pm_image_repository.h"
#include "data/portrait_matting/pm_project_repository.h"

namespace zv {

template class ProjectListController<PmProjectListTraits>;

QFuture<std::optional<PmProject>> PmProjectController::createProject(QString name) {
  return createWith(std::move(name));
}

}  // namespace zv
