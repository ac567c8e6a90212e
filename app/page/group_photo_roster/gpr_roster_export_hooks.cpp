#include "page/group_photo_roster/gpr_roster_export_hooks.h"

#include <QPointer>

#include "page/component/controls/file_pickers.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"

namespace zv {

GprRosterExportHooks gprRosterExportHooksFor(QWidget* page) {
  QPointer<QWidget> p(page);
  GprRosterExportHooks hooks;
  hooks.isShown = [p] { return isMounted(p); };
  hooks.pickSavePath = [p](const QString& suggested, const QString& label, const QString& extension) {
    const PickerPurpose purpose =
        extension == QLatin1String("xlsx") ? PickerPurpose::spreadsheet : PickerPurpose::exportFolder;
    const QString filter = QStringLiteral("%1 (*.%2)").arg(label, extension);
    return QtFuture::makeReadyFuture(p ? pickSaveFile(p, purpose, suggested, filter) : QString());
  };
  hooks.openLoadingBar = [] { return ViewUtil::showLoadingBarPhases(); };
  hooks.releaseLoading = [] { ViewUtilLoading::release(); };
  return hooks;
}

}  // namespace zv
