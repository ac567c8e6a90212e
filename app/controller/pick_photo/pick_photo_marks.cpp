// Marks on the photos and the pick phase that follows them.
#include "controller/pick_photo/pick_photo_controller.h"

#include "service/pick_photo/pick_server_bridge.h"

namespace zv {

namespace {

// True once the customer's choice is closed, whether just picked or done.
bool confirmed(int phase) { return phase == kPpPhasePicked || phase == kPpPhaseDone; }

}  // namespace

// Toggles the pick: any status but 0 becomes 0. False when the photo is null or no longer listed.
AsyncTask<bool> PickPhotoController::check(LocalPhotoPtr given) {
  // Looked up again by path, since a reload replaces the photo objects and the caller may hold an
  // old one.
  const LocalPhotoPtr photo = given ? findByPath(given->path) : nullptr;
  if (!photo) co_return false;
  photo->removing = false;
  photo->status = photo->status == 0 ? 1 : 0;
  co_await images_.updateImageStatus(photo->id, photo->status);
  co_await afterPickDataMutation();
  emit changed();
  PickServerBridge::afterImageChange(project_.id, photo->id);
  const QString text = photo->status == 1 ? QStringLiteral("已选择")
                                          : (is_pass_mode_ ? QStringLiteral("已删除") : QStringLiteral("已取消"));
  say(PickNotice::Severity::Success, QStringLiteral("成功"), text);
  co_return true;
}

AsyncTask<void> PickPhotoController::checkWithPickPhaseGuard(
    std::function<QFuture<bool>(QString title, QString text)> confirm, LocalPhotoPtr photo) {
  if (confirmed(project_.pickPhase)) {
    auto asked = confirm(QStringLiteral("继续选片"), QStringLiteral("该项目当前已完成选片，是否确定要继续选片？"));
    const bool go = co_await asked;
    // The page may have been closed while the question was open.
    if (!go || is_disposed_) co_return;
  }
  co_await check(photo);
}

// Writes to the photo it is given without looking it up, so it must not be null. Rating counts as
// a change to the pick and can move the phase, as a flag does.
AsyncTask<void> PickPhotoController::updateStars(LocalPhotoPtr photo, int stars) {
  photo->stars = stars;
  co_await images_.updateImageStars(photo->id, stars);
  co_await afterPickDataMutation();
  emit changed();
  PickServerBridge::afterImageChange(project_.id, photo->id);
}

AsyncTask<void> PickPhotoController::updateFlag(LocalPhotoPtr photo, int flag) {
  photo->flag = flag;
  co_await images_.updateImageFlag(photo->id, flag);
  co_await afterPickDataMutation();
  emit changed();
  PickServerBridge::afterImageChange(project_.id, photo->id);
}

AsyncTask<void> PickPhotoController::toggleRecommended(LocalPhotoPtr photo) {
  photo->recommended = photo->recommended == 0 ? 1 : 0;
  co_await images_.updateImageRecommended(photo->id, photo->recommended);
  // With recommended photos pinned first the toggle changes the order, so the list is sorted anew;
  // otherwise a repaint is enough.
  if (settings_ && settings_->recommendPinFirst >= 1) {
    applyPhotoListOrdering();
  } else {
    emit changed();
  }
  PickServerBridge::afterImageChange(project_.id, photo->id);
}

// The caller has already put the new tags and remark on the photo; this only stores and announces
// them. The phase stays as it is.
AsyncTask<void> PickPhotoController::updateTagsAndRemark(LocalPhotoPtr photo) {
  co_await images_.updateImageTagsAndRemark(photo->id, photo->tags, photo->remark);
  emit changed();
  PickServerBridge::afterImageChange(project_.id, photo->id);
}

AsyncTask<void> PickPhotoController::setAllStatus(int status) {
  // A copy, because the watch can add or remove photos during each wait below.
  const QList<LocalPhotoPtr> photos = photos_;
  for (const LocalPhotoPtr& photo : photos) {
    photo->status = status;
    co_await images_.updateImageStatus(photo->id, status);
  }
  // Once after the whole loop, so the phase is judged on the final state and not after each photo.
  co_await afterPickDataMutation();
  emit changed();
  PickServerBridge::afterProjectStructureChange(project_.id);
}

AsyncTask<void> PickPhotoController::persistPickPhase(int phase) {
  // An unchanged phase writes nothing and sends no signal.
  if (phase == project_.pickPhase) co_return;
  co_await projects_.updatePickPhase(project_.id, phase);
  project_ = project_.copyWith(std::clamp(phase, int(kPpPhaseWaiting), int(kPpPhaseDone)));
  bus().emitEvent(QLatin1String(events::kPpProjectUpdated), project_.id);
  emit changed();
  PickServerBridge::afterProjectStructureChange(project_.id);
}

// Keeps the phase in step with the marks: the first pick moves Waiting to Picking, dropping the
// last one moves it back. After confirmation any change reopens the pick as Picking, whatever is
// still selected.
AsyncTask<void> PickPhotoController::afterPickDataMutation() {
  const int phase = project_.pickPhase;
  const bool active = hasActivePickSelection();
  if (phase == kPpPhaseWaiting && active) {
    co_await persistPickPhase(kPpPhasePicking);
  } else if (phase == kPpPhasePicking && !active) {
    co_await persistPickPhase(kPpPhaseWaiting);
  } else if (confirmed(phase)) {
    co_await persistPickPhase(kPpPhasePicking);
  }
}

// Does nothing while no photo is selected or when the pick is already confirmed.
AsyncTask<void> PickPhotoController::confirmPickFloating() {
  if (hasActivePickSelection() && !confirmed(project_.pickPhase)) co_await persistPickPhase(kPpPhasePicked);
}

// Goes back to Picking and leaves the marks alone.
AsyncTask<void> PickPhotoController::revokePickFloating() {
  if (confirmed(project_.pickPhase)) co_await persistPickPhase(kPpPhasePicking);
}

}  // namespace zv
