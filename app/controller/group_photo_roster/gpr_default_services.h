#pragma once

#include "controller/group_photo_roster/gpr_project_detail_controller.h"

namespace zv {

// The services of the roster detail page on the running application: the
// shared database, the model manager, usage tracking and the name extractor.
// The page adds its own hooks (shown, progress dialog).
GprDetailServices defaultGprDetailServices();

}  // namespace zv
