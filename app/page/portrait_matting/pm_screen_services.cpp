/*
 * Fills in the process-wide services of the matting screens and registers the factory that builds
 * their pane; the database stays null, which stands for the process-wide one.
 */
#include "page/portrait_matting/pm_screen_services.h"

#include "page/app/app_shell.h"
#include "page/portrait_matting/pane/pm_project_pane.h"
#include "service/model/native_model_engine.h"
#include "service/native/portrait_matting_service.h"

namespace zv {

namespace {

constexpr int kPmPaneIndex = 8;

}  // namespace

PmScreenServices defaultPmScreenServices() {
  PmScreenServices s;
  s.detailServices = [] { return defaultPmDetailServices(); };
  s.findMissingModels = [] {
    return PortraitMattingService().checkPortraitMattingModels(NativeModelEngine::instance()).then(
        [](const ModelCheckResult& r) { return r.missing; });
  };
  useSystemPhotoToolPickers(s);
  return s;
}

void registerPmProjectPane(PmScreenServices services) {
  // The factory keeps its own copy, as it runs after this call has returned.
  setPaneFactory(kPmPaneIndex, [services]() -> QWidget* { return new PmProjectPane(services); });
}

}  // namespace zv
