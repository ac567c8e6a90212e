// The portrait-matting pane of the navigation rail: the project cards, the
// creation, renaming and deletion of projects, a drop of photos or folders
// that proposes a new project, and the way into a project's page.
#pragma once

#include "controller/portrait_matting/pm_project_controller.h"
#include "page/portrait_matting/pm_screen_services.h"
#include "page/portrait_retouch/pane/photo_list_project_pane.h"

namespace zv {

class PmProjectPane : public PhotoListProjectPane<PmProjectController, PmScreenServices> {
  Q_OBJECT
 public:
  explicit PmProjectPane(PmScreenServices services, QWidget* parent = nullptr);
};

}  // namespace zv
