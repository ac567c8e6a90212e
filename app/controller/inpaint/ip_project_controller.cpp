#include "controller/inpaint/ip_project_controller.h"

#include "controller/project_list/project_list_controller_impl.h"

namespace zv {

template class ProjectListController<IpProjectController::TraitsType>;

}  // namespace zv
