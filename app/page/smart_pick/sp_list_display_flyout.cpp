/*
 * Offers the display choices of a project's photo grid in a popup and keeps them in step with the
 * project's controller. A click calls a setter on the controller and changes nothing here
 * directly; the controller's changed signal then runs follow(), which reads the values back into
 * the buttons. The controller is found by tag, and without one the popup still opens, with
 * controls that do nothing.
 */
#include "page/smart_pick/sp_list_display_flyout.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "controller/smart_pick/sp_detail_controller_registry.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/flyout_with_barrier.h"
#include "page/component/project_pane/pick_list_flyout_rows.h"
#include "page/component/settings/settings_dialog_switch.h"

namespace zv {

// A popup: a plain window would get a frame and a taskbar entry from the
// window manager and stay open when the pointer presses elsewhere.
SpListDisplayFlyoutBody::SpListDisplayFlyoutBody(QString tag, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), tag_(std::move(tag)) {
  setObjectName(QStringLiteral("spListDisplayFlyout"));
  // A QWidget subclass without a paintEvent of its own does not draw its style sheet background
  // unless this is set.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#spListDisplayFlyout{background:#272729;border:1px solid #3B3B3B;border-radius:6px;}"));
  setFixedWidth(248);
  auto* v = columnLayout(this, {12, 10, 12, 10}, 8);
  SpProjectDetailController* c = spDetailControllers().find(tag_);
  QPointer<SpProjectDetailController> guarded(c);
  // Binds a setter and a value into a click handler: 方格 becomes setPickListLayout(1). The guarded
  // pointer makes a click harmless after the controller is deleted.
  const auto set = [guarded](void (SpProjectDetailController::*setter)(int), int value) {
    return [guarded, setter, value] {
      if (guarded) (guarded.data()->*setter)(value);
    };
  };
  // Tapping the segment already selected calls it too; the controller
  // ignores a value that does not change.
  segments_ = {pickListSegBtn(QStringLiteral("瀑布流"), {}, false, set(&SpProjectDetailController::setPickListLayout, 0)),
               pickListSegBtn(QStringLiteral("方格"), {}, false, set(&SpProjectDetailController::setPickListLayout, 1)),
               pickListSegBtn(QStringLiteral("完整"), {}, false, set(&SpProjectDetailController::setPickThumbFit, 1)),
               pickListSegBtn(QStringLiteral("铺满"), {}, false, set(&SpProjectDetailController::setPickThumbFit, 0))};
  v->addWidget(pickListFlyoutRow(pickListSegmentBar({segments_[0], segments_[1]}), QStringLiteral("布局"), this));
  v->addWidget(pickListFlyoutRow(pickListSegmentBar({segments_[2], segments_[3]}), QStringLiteral("缩略图"), this));
  auto* info = new SettingsDialogSwitch;
  info->setObjectName(QStringLiteral("spInfoSwitch"));
  info->setCheckable(true);
  info_ = info;
  // clicked comes from the user and not from setChecked(), so the update in follow() does not call
  // the setter again.
  connect(info, &QAbstractButton::clicked, this, [guarded](bool on) {
    if (guarded) guarded->setPickShowPhotoInfo(on ? 1 : 0);
  });
  auto* infoBox = new QWidget;
  auto* ib = rowLayout(infoBox, {0, 0, 0, 0});
  ib->addWidget(info);
  ib->addStretch();
  v->addWidget(pickListFlyoutRow(infoBox, QStringLiteral("照片信息"), this));
  // Passing this as the receiver ends the connection when the popup is deleted.
  if (c) connect(c, &SpProjectDetailController::changed, this, &SpListDisplayFlyoutBody::follow);
  // The segments are built unselected; this first call shows the current values.
  follow();
}

void SpListDisplayFlyoutBody::follow() {
  SpProjectDetailController* c = spDetailControllers().find(tag_);
  if (!c) return;
  segments_[0]->setSelected(c->pickListLayout() == 0);
  segments_[1]->setSelected(c->pickListLayout() == 1);
  // The fit values run against the button order: 完整, at index 2, is 1 and 铺满, at index 3, is 0.
  // The setters bound in the constructor use the same numbers, so both places must change
  // together.
  segments_[2]->setSelected(c->pickThumbFit() == 1);
  segments_[3]->setSelected(c->pickThumbFit() == 0);
  info_->setChecked(c->pickShowPhotoInfo() > 0);
}

void showSpListDisplayFlyout(AppFlyoutController* flyout, QWidget* anchor, const QString& tag) {
  showFlyoutBelowWithBarrier(flyout, new SpListDisplayFlyoutBody(tag), anchor, 4, QStringLiteral("spDisplayBarrier"));
}

}  // namespace zv

#include "moc_sp_list_display_flyout.cpp"
