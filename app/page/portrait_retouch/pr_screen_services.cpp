#include "page/portrait_retouch/pr_screen_services.h"

#include <QCoreApplication>

#include "controller/portrait_retouch/pr_project_controller.h"
#include "page/app/app_shell.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/portrait_retouch/pane/pr_project_pane.h"
#include "service/model/model_init_manager.h"
#include "service/native/image_operations.h"
#include "service/portrait_retouch/portrait_retouching_service.h"

namespace zv {

namespace {

constexpr int kPortraitRetouchPaneIndex = 4;

}  // namespace

PortraitRetouchingService& processRetouchService() {
  // Stateless, so one for the process serves every page and outlives them.
  static PortraitRetouchingService service(&ModelInitManager::instance());
  return service;
}

PrScreenServices defaultPrScreenServices() {
  PrScreenServices s;
  s.previewEngine = []() -> RetouchPreviewEngine* { return &processRetouchService(); };
  s.sessionServices = [] {
    PrSessionServices session;
    session.imageDimensions = [](const QString& path) { return getImageDimensions(path); };
    session.ensurePack = [] { return ModelInitManager::instance().ensurePack(QStringLiteral("portrait_retouch")); };
    session.releasePack = [] { ModelInitManager::instance().releasePack(QStringLiteral("portrait_retouch")); };
    session.cleanupDiskCache = [](const QString& cacheDir) { return processRetouchService().cleanupDiskCache(cacheDir); };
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
  // Dropped with the registration; at process exit, once the application
  // object is gone, there is nothing left to close it on.
  auto controller = std::shared_ptr<PrProjectController>(new PrProjectController(list), [](PrProjectController* c) {
    if (!QCoreApplication::instance()) return;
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
