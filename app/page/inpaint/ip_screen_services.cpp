/*
 * Supplies the default services of the inpaint screens and the two ways in, the pane and the
 * project page.
 */
#include "page/inpaint/ip_screen_services.h"

#include "page/app/app_shell.h"
#include "page/component/dialog/dialog_route.h"
#include "page/inpaint/ip_project_detail_page.h"
#include "page/inpaint/pane/ip_project_pane.h"
#include "service/model/native_model_engine.h"
#include "service/native/inpaint_service.h"

namespace zv {

namespace {

constexpr int kIpPaneIndex = 7;

}  // namespace

IpScreenServices defaultIpScreenServices() {
  // database stays null here, which stands for the process-wide one.
  IpScreenServices s;
  s.detailServices = [] { return defaultIpDetailServices(); };
  s.findMissingModels = [] {
    return InpaintService().checkInpaintModels(NativeModelEngine::instance()).then([](const ModelCheckResult& r) {
      return r.missing;
    });
  };
  useSystemPhotoToolPickers(s);
  return s;
}

void registerIpProjectPane(IpScreenServices services) {
  // The factory keeps its own copy of the services, so it can build panes long after this call.
  setPaneFactory(kIpPaneIndex, [services]() -> QWidget* { return new IpProjectPane(services); });
}

void openIpProjectDetailPage(QWidget* context, const IpProject& project, const IpScreenServices& services,
                             const QStringList& importPaths) {
  // Captured by value, so the builder does not depend on the caller's references staying alive.
  showProjectPageRoute(context, [project, services, importPaths](DialogRoute* route) {
    return new IpProjectDetailPage(project, services, route, importPaths);
  });
}

}  // namespace zv
