// The inpaint pane of the navigation rail ("穿帮修复"): the project cards, the
// creation, renaming and deletion of projects, a drop of photos or folders
// that proposes a new project, and the way into a project's page.
#pragma once

#include "controller/inpaint/ip_project_controller.h"
#include "page/inpaint/ip_screen_services.h"
#include "page/portrait_retouch/pane/photo_list_project_pane.h"

namespace zv {

class IpProjectPane : public PhotoListProjectPane<IpProjectController, IpScreenServices> {
  Q_OBJECT
 public:
  explicit IpProjectPane(IpScreenServices services, QWidget* parent = nullptr);
};

}  // namespace zv
