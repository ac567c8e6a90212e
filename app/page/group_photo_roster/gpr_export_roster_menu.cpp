/*
 * Opens the roster export menu and carries a chosen item through to the saved file. Triggering an
 * item closes the menu, asks for confirmation, starts the export as a future and reveals the path
 * if one comes back. Since these steps finish at different times, the page and controllers are
 * held by QPointer and checked again before use. An empty path stands for an export that saved
 * nothing and ends the chain quietly.
 */
#include "page/group_photo_roster/gpr_export_roster_menu.h"

#include <QMenu>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "controller/group_photo_roster/gpr_roster_export_controller.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/flyout_with_barrier.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/feedback/view_util.h"

namespace zv {

namespace {

using GprRosterExportRun = std::function<QFuture<std::optional<QString>>()>;

// After the menu closed: confirm, run, then show the saved file; every step
// goes on only while the page is still shown.
void gprConfirmThenRunExport(QPointer<QWidget> page, const GprExportRosterMenuActions& actions, GprRosterExportRun run) {
  if (!isMounted(page)) return;
  auto ask = actions.confirm ? actions.confirm : confirmRosterExport;
  auto reveal = actions.reveal ? actions.reveal : [](const QString& path) { ViewUtil::revealFile(path); };
  // With page as the context, the continuation is dropped if that widget is destroyed first; the
  // mounted check inside covers one that still exists but has left the screen.
  ask(page).then(page, [page, run, reveal](bool confirmed) {
    if (!confirmed || !isMounted(page)) return;
    run().then(page, [page, reveal](const std::optional<QString>& path) {
      if (path && isMounted(page)) reveal(*path);
    });
  });
}

}  // namespace

QFuture<bool> confirmRosterExport(QWidget* context) {
  // Shared by the dialog's two callbacks, which outlive this function.
  auto answer = std::make_shared<QPromise<bool>>();
  answer->start();
  auto settle = [answer](bool confirmed) {
    // The first answer wins: after a confirmation, the "no" that follows the close finds the
    // future finished and is ignored.
    if (answer->future().isFinished()) return;
    answer->addResult(confirmed);
    answer->finish();
  };
  ConfirmDialogOptions options;
  options.content = QStringLiteral("导出前建议核对座次，并确认无误");
  options.cancelText = QStringLiteral("取消");
  options.confirmText = QStringLiteral("确定");
  options.maxWidth = 368;
  // The dialog reports its close before its confirm action runs: the answer
  // is "no" only once the loop has turned without a confirmation.
  showConfirmDialog(context, [settle] { settle(true); }, QStringLiteral("是否确定导出？"), options)
      .then([settle] { QTimer::singleShot(0, [settle] { settle(false); }); });
  return answer->future();
}

QMenu* openExportRosterMenu(QWidget* button, AppFlyoutController* flyout, const GprExportRosterMenuActions& actions) {
  GprProjectDetailController* detail = actions.detail;
  if (!detail || !actions.exports || detail->isBusy() || !detail->canExportRoster()) return nullptr;
  if (!button || !button->isVisible() || !isMounted(button)) return nullptr;

  QPointer<QWidget> page(button);
  QPointer<AppFlyoutController> menuFlyout(flyout);
  QPointer<GprRosterExportController> exports(actions.exports);
  QPointer<GprProjectDetailController> detailGuard(detail);
  // Wraps an export into a menu action. The export is passed on unstarted, so a declined
  // confirmation never starts it.
  auto item = [page, menuFlyout, actions](GprRosterExportRun run) {
    return [page, menuFlyout, actions, run] {
      if (menuFlyout) menuFlyout->dismissIfOpen();
      gprConfirmThenRunExport(page, actions, run);
    };
  };
  QList<MenuEntry> entries;
  entries << MenuEntry::item(QStringLiteral("导出为 Excel"), item([exports, detailGuard]() {
    if (!exports || !detailGuard) return QtFuture::makeReadyFuture(std::optional<QString>());
    // Checked again because the placement can be lost while the menu or the confirmation is open.
    if (!detailGuard->canExportRoster()) {
      emit detailGuard->notice(GprNotice{GprNotice::Severity::Warning, QStringLiteral("提示"),
                                         QStringLiteral("暂无座次表数据，请先完成合影与人物匹配")});
      return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    return exports->exportRosterExcel();
  }));
  entries << MenuEntry::item(QStringLiteral("导出为图片"), item([exports]() {
    if (!exports) return QtFuture::makeReadyFuture(std::optional<QString>());
    return exports->exportRosterImage();
  }));
  if (actions.openTransparentExport) {
    entries << MenuEntry::item(QStringLiteral("导出透明图片"), item([detailGuard, page, actions]() {
      if (!detailGuard || !page) return QtFuture::makeReadyFuture(std::optional<QString>());
      QList<GprGroupFace> placed;
      // Gathered after the confirmation, so the dialog gets the faces as they are then; those
      // without a grid row are left out.
      for (const GprGroupFace& f : detailGuard->groupFaces()) {
        if (f.gridRow) placed << f;
      }
      return actions.openTransparentExport(page, placed);
    }));
  }
  QMenu* menu = buildMenuFlyout(entries);
  menu->setObjectName(QStringLiteral("gprExportRosterMenu"));

  showFlyoutBelowWithBarrier(flyout, menu, button, 2, QStringLiteral("gprExportRosterBarrier"));
  return menu;
}

}  // namespace zv
