// "确定" of the face flyout: plan which AI region edits the change paints
// over, ask before removing any, then apply through the detail controller.
#include <QDebug>

#include <exception>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/optimal_group_photo/ogp_defaults.h"
#include "page/component/feedback/view_util.h"
#include "page/optimal_group_photo/flyout/ogp_face_flyout.h"
#include "page/optimal_group_photo/flyout/ogp_face_restore_flow.h"
#include "service/errors/error_format.h"

namespace zv::ogp {

namespace {

void ogpFlyoutBar(QWidget* context, const QString& title, const QString& text, InfoBarSeverity severity) {
  InfoBarOptions bar;
  bar.title = title;
  bar.content = text;
  bar.severity = severity;
  bar.context = QPointer<QWidget>(context);
  ViewUtil::showInfoBar(bar);
}

}  // namespace

// The flyout, the page or the controller may be destroyed during any co_await, so this coroutine
// works on guarded pointers and copied values. Members are touched after a wait only once `self`
// has been checked.
AsyncTask<void> OgpFaceFlyout::runCommit() {
  QPointer<OgpFaceFlyout> self(this);
  const QPointer<QWidget> page = page_;
  const QPointer<OgpProjectDetailController> controller = controller_;
  if (!controller) co_return;
  const bool expression = state_.expressionTab() == kOgpFlyoutEditTab;
  // Copied before the first wait, so the plan and the apply use the same settings even if a
  // control changes in between.
  const OgpFaceFlyoutValues values = state_.values();
  const int fusionTab = state_.fusionTab();
  const OgpFaceModel face = face_;
  // An expression edit is planned with this fixed range. A replacement overwrites it with the
  // clamped slider value, and that one number goes to both the plan and the choice, so the area
  // checked is the area asked for.
  double pasteRange = 2.3;
  std::optional<OgpFaceModel> donor;
  if (!expression) {
    pasteRange = ogpClampCropScale(values.replaceRange);
    if (!values.sourceFaceId) {
      ogpFlyoutBar(page, QStringLiteral("提示"), QStringLiteral("请先选择用于替换的表情"), InfoBarSeverity::warning);
      co_return;
    }
    for (const OgpFaceModel& c : candidates_) {
      if (c.id == *values.sourceFaceId) donor = c;
    }
    // The face's own anchor after an expression edit is no donor.
    if (!donor) co_return;
  }
  // Set after the early returns above, which therefore leave the flag and the view as they were.
  committing_ = true;
  rebuild();
  bool applied = false;
  std::optional<QString> failure;
  try {
    QFuture<OgpAiEditClearPlan> planning = controller->planAiInpaintClearForFaceChange(face, false, pasteRange, donor);
    const OgpAiEditClearPlan plan = co_await planning;
    if (!isMounted(page) || !controller || !self) co_return;
    bool go = true;
    // Without an intersecting edit `go` stays true and nothing is asked. A refusal leaves
    // `applied` false, so the flyout stays open.
    if (!plan.intersecting.isEmpty()) {
      QFuture<bool> asking = ogpConfirmAiInpaintClearForFace(page);
      go = co_await asking;
      if (!isMounted(page) || !controller || !self) co_return;
    }
    if (go) {
      QFuture<bool> applying;
      if (expression) {
        applying = controller->applyFaceExpressionEdit(face, values.controls, plan.toRemove, values.faceSharpness);
      } else {
        OgpFaceReplaceChoice choice;
        choice.fusionMode = fusionTab;
        // The tick survives in the values when the tab changes, so it counts only on the smart
        // tab: ticked there and then confirmed on the other tab, it is sent as false.
        choice.identityEnhance = fusionTab == kOgpFlyoutSmartTab && values.identityEnhance;
        choice.expressionWeight = values.expressionFollow;
        choice.eyeRetargetWeight = values.eyeEnhance;
        choice.lipRetargetWeight = values.lipEnhance;
        choice.faceSharpenAmount = values.faceSharpness;
        choice.replaceRange = pasteRange;
        choice.replaceEyesOnly = values.eyesOnly;
        applying = controller->applyFaceReplace(face, *donor, plan.toRemove, choice);
      }
      applied = co_await applying;
    }
  } catch (const std::exception& e) {
    // Logged at once, even when the flyout has gone; the bar waits for the checks below.
    failure = formatUserError(expression ? QStringLiteral("表情编辑失败：") : QStringLiteral("人脸替换失败："), e);
    qWarning().noquote() << *failure;
  }
  if (!self) co_return;
  committing_ = false;
  if (failure && isMounted(page)) ogpFlyoutBar(page, QStringLiteral("错误"), *failure, InfoBarSeverity::error);
  // Refusal, a false result and an exception all end here. The flag is cleared first, so the
  // rebuild shows the flyout ready for another try.
  if (!applied || !isMounted(page)) {
    rebuild();
    co_return;
  }
  if (expression) {
    state_.markExpressionEditApplied();
  } else {
    state_.markReplacementApplied();
  }
  close();
}

}  // namespace zv::ogp
