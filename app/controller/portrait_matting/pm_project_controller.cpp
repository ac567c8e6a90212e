/*
 * Compiles the matting project list controller once, as an explicit instantiation of the template.
 */
#include "controller/portrait_matting/pm_project_controller.h"

#include "controller/project_list/project_list_controller_impl.h"

namespace zv {

template class ProjectListController<PmProjectController::TraitsType>;

}  // namespace zv
