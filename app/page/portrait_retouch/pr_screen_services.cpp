#include "page/portrait_retouch/pr_screen_services.h"

#include "controller/portrait_retouch/pr_project_controller.h"
#include "page/app/app_shell.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/portrait_retouch/pane/pr_project_pane.h"
#include "service/model/model_init_manager.h"
#include "service/native/image_operations.h"

namespace zv {

namespace {

constexpr int kPortraitRetouchPaneIndex = 4;

}  // namespace

PrScreenServices defaultPrScreenServices() {
  PrScreenServices s;
  s.sessionServices = [] {
    PrSessionServices session;
    session.imageDimensions = [](const QString& path) { return getImageDimensions(path); };
    session.ensurePack = [] { return ModelInitManager::instance().ensurePack(QStringLiteral("portrait_retouch")); };
    session.releasePack = [] { ModelInitManager::instance().releasePack(QStringLiteral("portrait_retouch")); };
    return session;
  };
  return s;
}

void registerPortraitRetouchPane(PrScreenServices services) {
  // The list outlives the pane: it keeps its projects between visits and
  // loads them once.
  PrProjectListServices list;
  list.database = services.database;
  list.showLoading = [](const QString& message) { ViewUtilLoading::acquire(message); };
  list.releaseLoading = [] { ViewUtilLoading::release(); };
  auto controller = std::shared_ptr<PrProjectController>(new PrProjectController(list), [](PrProjectController* c) {
    c->onClose();
    c->deleteLater();
  });
  auto started = std::make_shared<bool>(false);
  setPaneFactory(kPortraitRetouchPaneIndex, [services, controller, started]() -> QWidget* {
    if (!*started) {
      *started = true;
      controller->onInit();
    }
    return new PrProjectPane(services, controller.get());
  });
}

}  // namespace zv
