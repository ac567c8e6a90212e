/*
 * Runs the highlight flows as coroutines that suspend at questions, face reads, eye detection and
 * timed pauses. The switch and the import follow-up both gather the selected photo's faces and end
 * in runApplyIssueMark, which may detect closed eyes first and then sets the flag through the
 * hooks or shows an info bar. Page, controller and eye checker are held as QPointers, since each
 * may be destroyed during a suspension; they have to be tested again after a co_await before they
 * are used.
 */
#include "page/optimal_group_photo/dialogs/ogp_issue_mark_highlight.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "controller/optimal_group_photo/ogp_detail_eye_check.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/optimal_group_photo/dialogs/ogp_page_question.h"
#include "service/model/async_task.h"
#include "service/optimal_group_photo/ogp_face_mark_issue.h"

namespace zv::ogp {

namespace {

// Limits each wait loop separately: with the default 50 ms poll, 80 rounds pause for 4000 ms in
// total.
constexpr int kIssueMarkWaitRounds = 80;

// The null test comes first, so isMounted only receives a widget that still exists.
bool issueMarkPageShown(const QPointer<QWidget>& context) { return context && isMounted(context.data()); }

// Gives a future that finishes after ms milliseconds. The timer's lambda shares ownership of the
// promise, which has to outlive this function: a QPromise destroyed unfinished cancels its future.
// The application object is the timer's context, so a pause still ends when the page is gone. With
// 0 ms it finishes on a later pass of the event loop.
QFuture<void> issueMarkPause(int ms) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QTimer::singleShot(std::max(0, ms), QCoreApplication::instance(), [promise] { promise->finish(); });
  return promise->future();
}

// The controller is dereferenced only when no facesFor hook is set, so callers check it
// beforehand.
QFuture<QList<OgpFaceModel>> issueMarkFacesFor(OgpProjectDetailController* controller, const OgpIssueMarkHooks& hooks,
                                               qint64 imageId) {
  return hooks.facesFor ? hooks.facesFor(imageId) : controller->facesOnImage(imageId);
}

// Releases the overlay once, on every way out of the detection.
struct IssueMarkOverlayHold {
  bool held = false;
  // Only records that a release is owed; the overlay itself is put up by showLoadingBarPhases, so
  // this follows that call.
  void take() {
    held = true;
  }
  void release() {
    // The flag is cleared before the release, so an explicit call followed by the destructor still
    // releases once.
    if (std::exchange(held, false)) ViewUtilLoading::release();
  }
  ~IssueMarkOverlayHold() { release(); }
};

// Parameters are taken by value because the coroutine outlives the call that started it;
// references would dangle after the first suspension.
AsyncTask<bool> runApplyIssueMark(QPointer<QWidget> context, QPointer<OgpProjectDetailController> controller,
                                  QPointer<OgpDetailEyeCheck> eyes, QList<OgpFaceModel> faces, OgpImageModel image,
                                  OgpIssueMarkHooks hooks) {
  if (ogpImageNeedsClosedEyeDetection(faces)) {
    QFuture<bool> asking = ogpAskIssueMarkQuestion(
        context, {QStringLiteral("高亮闭眼瑕疵需要先检测眼睛状态，当前照片尚未检测，是否现在进行？")},
        QStringLiteral("跳过"), QStringLiteral("检测"));
    // Declining does not end the flow: it goes on below with the faces as they were passed in.
    const bool detect = co_await asking;
    if (!issueMarkPageShown(context) || !controller) co_return false;
    if (detect) {
      // Lives until the end of this block, so the overlay is gone before the flag is set or the
      // info bar appears, and also on each early co_return.
      IssueMarkOverlayHold overlay;
      std::function<void(double, const QString&)> report = ViewUtil::showLoadingBarPhases();
      overlay.take();
      report(0, QStringLiteral("眼睛状态检测…"));
      // Returns to the event loop once, so the overlay can be drawn before detection starts.
      QFuture<void> drawn = issueMarkPause(0);
      co_await drawn;
      // The eye checker is needed only from here on; without it the flow ends with false, even
      // though the question was answered with yes.
      if (!eyes || !issueMarkPageShown(context)) co_return false;
      // Detection reports a fraction while the bar takes percent: 0.25 becomes 25.
      QFuture<bool> detecting = eyes->detectClosedEyeForImage(
          image.id, [report](double fraction, const QString& message) { report(fraction * 100, message); });
      const bool detected = co_await detecting;
      if (!detected || !issueMarkPageShown(context) || !controller) co_return false;
      // Both the controller's cache and the page's own request must be dropped before reading
      // again; otherwise the faces could come back with their eye state from before detection.
      controller->clearFaceCache();
      if (hooks.forgetFaces) hooks.forgetFaces();
      QFuture<QList<OgpFaceModel>> reading = issueMarkFacesFor(controller, hooks, image.id);
      faces = co_await reading;
      if (!issueMarkPageShown(context)) co_return false;
    }
  }
  // With no marked face the flag hook is not called, so a highlight that was already on stays on.
  if (ogpImageHasIssueMarkedFaces(faces)) {
    if (hooks.setHighlight) hooks.setHighlight(true);
    co_return true;
  }
  InfoBarOptions bar;
  bar.content = QStringLiteral("该照片未检测到明显瑕疵");
  bar.severity = InfoBarSeverity::information;
  bar.context = context;
  ViewUtil::showInfoBar(bar);
  co_return false;
}

AsyncTask<bool> runIssueMarkSwitch(QPointer<QWidget> context, QPointer<OgpProjectDetailController> controller,
                                   QPointer<OgpDetailEyeCheck> eyes, OgpIssueMarkHooks hooks) {
  const std::optional<OgpImageModel> photo = controller->selectedImage();
  // With nothing selected there is no photo to work on, and the switch reports false without a
  // message.
  if (!photo) co_return false;
  QFuture<QList<OgpFaceModel>> reading = issueMarkFacesFor(controller, hooks, photo->id);
  const QList<OgpFaceModel> faces = co_await reading;
  if (!issueMarkPageShown(context) || !controller) co_return false;
  QFuture<bool> applying = runApplyIssueMark(context, controller, eyes, faces, *photo, hooks);
  const bool on = co_await applying;
  co_return on;
}

// Ready means loaded, not empty and grouped by face; a destroyed controller counts as not ready.
bool issueMarkDetailReady(const QPointer<OgpProjectDetailController>& controller) {
  return controller && !controller->isLoading() && !controller->images().isEmpty() &&
         controller->project().isClustered;
}

// Returns when the page has left, when the detail is ready and also when the rounds run out,
// without saying which. Callers therefore have to test both conditions themselves afterwards.
AsyncTask<void> waitIssueMarkDetailReady(QPointer<QWidget> context, QPointer<OgpProjectDetailController> controller,
                                         int pollMs) {
  for (int round = 0; round < kIssueMarkWaitRounds; ++round) {
    if (!issueMarkPageShown(context) || issueMarkDetailReady(controller)) co_return;
    QFuture<void> pause = issueMarkPause(pollMs);
    co_await pause;
  }
}

// nullopt means the page or controller went away or no photo became usable in time; an empty list
// is a real answer, for a photo without faces.
AsyncTask<std::optional<QList<OgpFaceModel>>> waitIssueMarkFacesForSelected(
    QPointer<QWidget> context, QPointer<OgpProjectDetailController> controller, OgpIssueMarkHooks hooks) {
  for (int round = 0; round < kIssueMarkWaitRounds; ++round) {
    if (!issueMarkPageShown(context) || !controller) co_return std::nullopt;
    const std::optional<OgpImageModel> photo = controller->selectedImage();
    if (photo && !controller->isLoading() && controller->project().isClustered) {
      QFuture<QList<OgpFaceModel>> reading = issueMarkFacesFor(controller, hooks, photo->id);
      QList<OgpFaceModel> faces = co_await reading;
      co_return std::optional<QList<OgpFaceModel>>(std::move(faces));
    }
    QFuture<void> pause = issueMarkPause(hooks.pollMs);
    co_await pause;
  }
  co_return std::nullopt;
}

AsyncTask<void> runAfterImportReady(QPointer<QWidget> context, QPointer<OgpProjectDetailController> controller,
                                    QPointer<OgpDetailEyeCheck> eyes, OgpIssueMarkHooks hooks) {
  if (controller && controller->pendingImportRefresh()) {
    // The future is copied out of the controller, so the wait does not depend on the controller
    // staying alive.
    QFuture<void> reload = *controller->pendingImportRefresh();
    co_await reload;
  }
  QFuture<void> ready = waitIssueMarkDetailReady(context, controller, hooks.pollMs);
  co_await ready;
  if (!issueMarkPageShown(context) || !issueMarkDetailReady(controller)) co_return;
  QFuture<bool> asking = ogpAskIssueMarkQuestion(
      context,
      {QStringLiteral("照片已导入完成。是否开启瑕疵高亮？"),
       QStringLiteral("开启后将高亮闭眼、侧脸、仰头、低头、歪头等待修整人脸，便于挑选与合成。")},
      QStringLiteral("暂不"), QStringLiteral("开启"));
  const bool yes = co_await asking;
  if (!yes || !issueMarkPageShown(context)) co_return;
  // The question can stay open for any length of time and the project may have started loading
  // again meanwhile, so readiness is awaited anew with a full set of rounds.
  QFuture<void> readyAgain = waitIssueMarkDetailReady(context, controller, hooks.pollMs);
  co_await readyAgain;
  if (!issueMarkPageShown(context) || !issueMarkDetailReady(controller)) co_return;
  QFuture<std::optional<QList<OgpFaceModel>>> reading = waitIssueMarkFacesForSelected(context, controller, hooks);
  const std::optional<QList<OgpFaceModel>> faces = co_await reading;
  if (!faces || !issueMarkPageShown(context) || !controller) co_return;
  const std::optional<OgpImageModel> photo = controller->selectedImage();
  if (!photo) co_return;
  QFuture<bool> applying = runApplyIssueMark(context, controller, eyes, *faces, *photo, hooks);
  // The result is dropped, but awaiting it keeps the returned future unfinished until the
  // highlight flow is over.
  co_await applying;
}

}  // namespace

QFuture<bool> ogpApplyIssueMarkHighlight(QWidget* context, OgpProjectDetailController* controller,
                                         OgpDetailEyeCheck* eyes, QList<OgpFaceModel> faces, OgpImageModel image,
                                         OgpIssueMarkHooks hooks) {
  if (!controller) return QtFuture::makeReadyFuture(false);
  return runApplyIssueMark(context, controller, eyes, std::move(faces), std::move(image), std::move(hooks));
}

// Switching off needs neither controller nor photo, so it is handled before the null check and
// succeeds even without a controller.
QFuture<bool> ogpOnIssueMarkHighlightChanged(QWidget* context, OgpProjectDetailController* controller,
                                             OgpDetailEyeCheck* eyes, bool value, OgpIssueMarkHooks hooks) {
  if (!value) {
    if (hooks.setHighlight) hooks.setHighlight(false);
    return QtFuture::makeReadyFuture(true);
  }
  if (!controller) return QtFuture::makeReadyFuture(false);
  return runIssueMarkSwitch(context, controller, eyes, std::move(hooks));
}

QFuture<void> ogpAfterImportReady(QWidget* context, OgpProjectDetailController* controller, OgpDetailEyeCheck* eyes,
                                  OgpIssueMarkHooks hooks) {
  if (!controller) return QtFuture::makeReadyFuture();
  return runAfterImportReady(context, controller, eyes, std::move(hooks));
}

}  // namespace zv::ogp
