/*
 * Puts a question in front of the page's destructive edits and starts the controller or baker call
 * only after a yes. The public functions pass raw pointers into coroutines that hold them as
 * QPointers, because the page or its controllers can be destroyed while a question or a job is
 * pending. Deleting a face first counts its use elsewhere to word the question. Adding faces in a
 * region asks nothing and shares only the guarded callback at the end.
 */
#include "page/optimal_group_photo/dialogs/ogp_page_confirmations.h"

#include <QPointer>
#include <QWidget>

#include "controller/optimal_group_photo/ogp_manual_face_addition.h"
#include "controller/optimal_group_photo/ogp_project_baker.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "page/component/feedback/view_util.h"
#include "page/optimal_group_photo/dialogs/ogp_page_question.h"
#include "service/model/async_task.h"

namespace zv::ogp {

namespace {

bool pageConfirmStillShown(const QPointer<QWidget>& context) { return context && isMounted(context.data()); }

ConfirmDialogOptions pageConfirmOptions(const QString& content, const QString& confirmText) {
  ConfirmDialogOptions options;
  options.content = content;
  options.confirmText = confirmText;
  return options;
}

AsyncTask<void> runRestoreAllAfterAsking(QPointer<QWidget> context, QPointer<OgpProjectDetailController> controller,
                                         qint64 imageId) {
  const ConfirmDialogOptions options = pageConfirmOptions(
      QStringLiteral("确定要还原到导入时的原始底图吗？将删除烘焙结果，并清除所有人脸替换、表情编辑、AI 重绘及仿制图章等所有编辑效果。"),
      QStringLiteral("还原"));
  QFuture<bool> asking = ogpAskConfirm(context, QStringLiteral("确认还原"), options);
  const bool yes = co_await asking;
  // Only the controller is tested: once confirmed, the restore goes ahead even if the page has
  // closed meanwhile.
  if (!yes || !controller) co_return;
  QFuture<void> restoring = controller->restoreAllFaceReplacementsForImage(imageId);
  co_await restoring;
}

AsyncTask<void> runBakeAfterAsking(QPointer<QWidget> context, QPointer<OgpProjectBaker> baker, qint64 imageId) {
  const ConfirmDialogOptions options = pageConfirmOptions(
      QStringLiteral("烘焙将把当前所有编辑效果合并为新的工作底图。烘焙后无法逐步撤销编辑，只能还原到原始底图。是否继续？"),
      QStringLiteral("烘焙"));
  QFuture<bool> asking = ogpAskConfirm(context, QStringLiteral("确认烘焙"), options);
  const bool yes = co_await asking;
  // As with the restore, a confirmed bake depends on the baker alone and not on the page.
  if (!yes || !baker) co_return;
  QFuture<void> baking = baker->bakeImageForImage(imageId);
  co_await baking;
}

AsyncTask<void> runDeleteFaceAfterAsking(QPointer<QWidget> context, QPointer<OgpProjectDetailController> controller,
                                         OgpFaceModel face, std::function<void()> afterDeleted) {
  // Counted before asking, because the wording of the question depends on the result.
  QFuture<int> counting = controller->countFaceUsedAsDonorOnOtherImages(face);
  const int uses = co_await counting;
  // The count may take a while, so the page is tested here to avoid asking over one that has left
  // the screen.
  if (!pageConfirmStillShown(context) || !controller) co_return;
  const ConfirmDialogOptions options = pageConfirmOptions(ogpDeleteFaceConfirmContent(uses), QStringLiteral("删除"));
  QFuture<bool> asking = ogpAskConfirm(context, QStringLiteral("删除人脸"), options);
  const bool yes = co_await asking;
  if (!yes || !controller) co_return;
  QFuture<void> deleting = controller->deleteFace(face);
  co_await deleting;
  // The deletion stands either way; the callback is skipped once the page is gone, since it may
  // touch the page's widgets.
  if (pageConfirmStillShown(context) && afterDeleted) afterDeleted();
}

AsyncTask<void> runAddFacesInRegion(QPointer<QWidget> context, QPointer<OgpManualFaceAddition> addition,
                                    qint64 imageId, QRectF region, std::function<void()> afterAdded) {
  // The addition is used without a test here because ogpAddFacesInRegion turns a null one away.
  QFuture<void> adding = addition->addFacesInSelectedRegion(imageId, region);
  co_await adding;
  if (pageConfirmStillShown(context) && afterAdded) afterAdded();
}

}  // namespace

QString ogpDeleteFaceConfirmContent(int donorUses) {
  const QString what = QStringLiteral("将删除该人脸检测记录及其替换、编辑数据，并还原相关区域。此操作不可撤销。");
  // The number itself is not shown: 0 gives the plain text, while 1 and 5 both put the same donor
  // notice in front of it.
  if (donorUses < 1) return what;
  return QStringLiteral("该人脸已被其他照片用作替换来源。\n\n") + what;
}

QFuture<void> ogpConfirmRestoreAllFaces(QWidget* context, OgpProjectDetailController* controller, qint64 imageId) {
  return runRestoreAllAfterAsking(context, controller, imageId);
}

QFuture<void> ogpConfirmBakeImage(QWidget* context, OgpProjectBaker* baker, qint64 imageId) {
  return runBakeAfterAsking(context, baker, imageId);
}

QFuture<void> ogpConfirmDeleteFace(QWidget* context, OgpProjectDetailController* controller,
                                   const OgpManualFaceAddition* addition, OgpFaceModel face,
                                   std::function<void()> afterDeleted) {
  // While faces are being added by hand the deletion is refused without a question, and the
  // returned future is already finished. Passing no addition skips that check. The controller must
  // be non-null because the coroutine uses it for the count before any test of its own.
  if (!controller || (addition && addition->manualAddFaceRunning())) return QtFuture::makeReadyFuture();
  return runDeleteFaceAfterAsking(context, controller, std::move(face), std::move(afterDeleted));
}

// Owns its copies of the region and the callback for as long as the job runs, so the caller need
// not keep either alive.
QFuture<void> ogpAddFacesInRegion(QWidget* context, OgpManualFaceAddition* addition, qint64 imageId, QRectF region,
                                  std::function<void()> afterAdded) {
  if (!addition) return QtFuture::makeReadyFuture();
  return runAddFacesInRegion(context, addition, imageId, region, std::move(afterAdded));
}

}  // namespace zv::ogp
