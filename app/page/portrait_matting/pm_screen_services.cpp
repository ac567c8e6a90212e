#include "page/portrait_matting/pm_screen_services.h"

#include "page/app/app_shell.h"
#include "page/component/controls/file_pickers.h"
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
  s.pickImageFiles = [](QWidget* parent) {
    return pickOpenFiles(parent, PickerPurpose::photos,
                         photoPickerFilter({QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")}),
                         QStringLiteral("选择照片"));
  };
  s.pickFolder = [](QWidget* parent, const QString& title) { return zv::pickFolder(parent, PickerPurpose::photos, title); };
  return s;
}

void registerPmProjectPane(PmScreenServices services) {
  setPaneFactory(kPmPaneIndex, [services]() -> QWidget* { return new PmProjectPane(services); });
}

}  // namespace zv
