// The roster page's export menu: "导出为 Excel", "导出为图片" and "导出透明图片"
// under the export button, each confirmed first; a saved file is shown
// selected in the file manager.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "data/group_photo_roster/gpr_models.h"

class QMenu;
class QWidget;

namespace zv {

class AppFlyoutController;
class GprProjectDetailController;
class GprRosterExportController;

struct GprExportRosterMenuActions {
  GprProjectDetailController* detail = nullptr;
  GprRosterExportController* exports = nullptr;
  // The transparent roster dialog for the placed faces, giving the saved
  // path; none: the menu has no such item.
  std::function<QFuture<std::optional<QString>>(QWidget* context, QList<GprGroupFace> placed)> openTransparentExport;
  // Shows the saved file; none: the file manager.
  std::function<void(const QString& path)> reveal;
  // Asks "是否确定导出？"; none: the confirmation dialog.
  std::function<QFuture<bool>(QWidget* context)> confirm;
};

// Opens the menu 2 pixels below `button` over a barrier of black at 10 %,
// unless the controller is busy, nothing is placed, or the button is not on
// screen. Returns the menu, or null when it did not open.
QMenu* openExportRosterMenu(QWidget* button, AppFlyoutController* flyout, const GprExportRosterMenuActions& actions);

// "是否确定导出？" with "导出前建议核对座次，并确认无误", "取消" and "确定": true
// only when confirmed.
QFuture<bool> confirmRosterExport(QWidget* context);

}  // namespace zv
