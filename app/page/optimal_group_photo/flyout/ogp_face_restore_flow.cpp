/*
 * Restores one face, asking first when AI edits cross it, and offers a similar question alone as a
 * yes-or-no future. Both flows are coroutines started by plain functions that hand out their
 * futures. The restore flow plans, then either restores at once or leaves that to the dialog's
 * confirm callback. Widget and controller are held as QPointer because either may be destroyed
 * while a flow is suspended.
 */
#include "page/optimal_group_photo/flyout/ogp_face_restore_flow.h"

#include "page/optimal_group_photo/ogp_screen_services.h"

#include <QDebug>
#include <QPointer>

#include <exception>
#include <optional>

#include <memory>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/feedback/view_util.h"
#include "service/errors/error_format.h"
#include "service/model/async_task.h"

namespace zv::ogp {

namespace {

// The face is taken by value: the coroutine's frame keeps its own copy, whereas a reference could
// dangle after the first suspension.
AsyncTask<void> ogpRunConfirmRestoreFace(QPointer<QWidget> context, QPointer<OgpProjectDetailController> controller,
                                         OgpFaceModel face) {
  if (!controller) co_return;
  OgpAiEditClearPlan plan;
  std::optional<QString> failure;
  try {
    QFuture<OgpAiEditClearPlan> planning = controller->planAiInpaintClearForFaceChange(face, true);
    plan = co_await planning;
  } catch (const std::exception& e) {
    failure = formatUserError(QStringLiteral("还原失败："), e);
  }
  // Checked before the failure is looked at, so a planning error is neither logged nor shown once
  // the page or controller is gone.
  if (!isMounted(context) || !controller) co_return;
  if (failure) {
    qWarning().noquote() << *failure;
    showOgpNotice(context.data(), {OgpNotice::Severity::error, QStringLiteral("错误"), *failure});
    co_return;
  }
  const QList<OgpAiInpaintEdit> toRemove = plan.toRemove;
  const qint64 imageId = face.imageId;
  const qint64 faceId = face.id;
  // Only intersecting decides whether to ask; toRemove is passed to the restore on both paths.
  if (plan.intersecting.isEmpty()) {
    // The controller shows the outcome and any failure itself.
    QFuture<void> restoring = controller->restoreFaceReplacement(toRemove, imageId, faceId);
    co_await restoring;
    co_return;
  }
  ConfirmDialogOptions options;
  options.content = QStringLiteral("该人脸区域已被 AI 重绘。还原将一并清除该区域的 AI 重绘效果，是否继续？");
  options.confirmText = QStringLiteral("还原");
  // Not awaited: the restore runs behind its own loading overlay.
  const auto runRestore = [controller, toRemove, imageId, faceId] {
    if (controller) controller->restoreFaceReplacement(toRemove, imageId, faceId);
  };
  QFuture<void> asking = showConfirmDialog(context, runRestore, QStringLiteral("确认还原"), options);
  co_await asking;
}

AsyncTask<bool> ogpRunConfirmAiInpaintClear(QPointer<QWidget> context) {
  // The callback and the coroutine share this flag. Only confirming sets it, so a dialog that ends
  // any other way yields false.
  auto confirmed = std::make_shared<bool>(false);
  ConfirmDialogOptions options;
  options.content = QStringLiteral("该人脸区域已被 AI 重绘。确定 将一并清除该区域的 AI 重绘效果，是否继续？");
  options.confirmText = QStringLiteral("确定");
  const auto onConfirm = [confirmed] { *confirmed = true; };
  QFuture<void> asking = showConfirmDialog(context, onConfirm, QStringLiteral("确认确定"), options);
  co_await asking;
  co_return *confirmed;
}

}  // namespace

QFuture<void> ogpConfirmRestoreFace(QWidget* context, OgpProjectDetailController* controller,
                                    const OgpFaceModel& face) {
  return ogpRunConfirmRestoreFace(context, controller, face);
}

QFuture<bool> ogpConfirmAiInpaintClearForFace(QWidget* context) { return ogpRunConfirmAiInpaintClear(context); }

}  // namespace zv::ogp
