// The inpaint pane of the navigation rail ("穿帮修复"): the project cards, the
// creation, renaming and deletion of projects, a drop of photos or folders
// that proposes a new project, and the way into a project's page.
#pragma once

#include "controller/inpaint/ip_project_controller.h"
#include "page/inpaint/ip_screen_services.h"
#include "page/portrait_retouch/pane/photo_list_project_pane.h"

namespace zv {

struct IpPaneTool {
  using Project = IpProject;
  using Controller = IpProjectController;
  using ListServices = IpProjectListServices;
  using Services = IpScreenServices;
  static constexpr const char* kPrefix = "ip";
  static constexpr const char* kHelpDoc = "0004";
  static ProjectPaneLook look();
  static void openPage(QWidget* context, const IpProject& project, const IpScreenServices& services,
                       const QStringList& importPaths);
  static std::optional<NamedImagePathsDropParse> readDrop(const QList<DroppedItem>& items);
};

extern template class PhotoListProjectPane<IpPaneTool>;

class IpProjectPane : public PhotoListProjectPane<IpPaneTool> {
  Q_OBJECT
 public:
  explicit IpProjectPane(IpScreenServices services, QWidget* parent = nullptr);
};

}  // namespace zv
