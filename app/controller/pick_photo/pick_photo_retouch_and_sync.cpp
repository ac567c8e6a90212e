// The first retouch of every photo, and the changes remote pickers made.
#include "controller/pick_photo/pick_photo_controller.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "data/portrait_retouch/pr_preset_repository.h"
#include "service/model/model_init_manager.h"
#include "service/pick_photo/pick_server_bridge.h"
#include "service/portrait_retouch/portrait_retouching_service.h"
#include "utils/data_errors.h"

namespace zv {

namespace {

// `<photo folder>/.zorvik_cache/<project id>`.
QString retouchFolderOf(const PpProject& project) {
  return QDir(QDir(project.path).filePath(QStringLiteral(".zorvik_cache"))).filePath(QString::number(project.id));
}

// Named by row id: two photos of one name in two subfolders get two copies.
QString retouchTargetOf(const QString& folder, const LocalPhoto& photo) {
  // Row 7 named "a.b.png" becomes "7_a.b.png", and a name without suffix, "scan", becomes
  // "7_scan.jpg". Name and suffix go in with one arg() call, so a "%3" inside a photo's name is
  // not taken for a placeholder.
  const QString suffix = QFileInfo(photo.name).suffix();
  return QDir(folder).filePath(QStringLiteral("%1_%2.%3")
                                   .arg(photo.id)
                                   .arg(QFileInfo(photo.name).completeBaseName(), suffix.isEmpty() ? QStringLiteral("jpg") : suffix));
}

}  // namespace

// Makes the missing copies one after another, recording each in the photo and its row before the
// next starts. It ends without touching the progress state when there is no preset, no folder can
// be made, or no photo lacks a copy, which an empty list also satisfies.
AsyncTask<void> PickPhotoController::startRetouchingIfNeeded() {
  if (!project_.presetId) co_return;
  if (std::all_of(photos_.begin(), photos_.end(), [](const LocalPhotoPtr& p) { return p->retouchedPath.has_value(); })) {
    co_return;
  }
  PrPresetRepository presets(db_);
  auto read = presets.getPresetById(*project_.presetId);
  const std::optional<PrPreset> preset = co_await read;
  if (!preset || is_disposed_) co_return;
  const QString folder = retouchFolderOf(project_);
  if (!QDir().mkpath(folder)) {
    qWarning().noquote() << QStringLiteral("初修失败: 无法创建文件夹 ") + folder;
    co_return;
  }
  retouch_cache_dir_ = folder;
  retouch_total_ = int(photos_.size());
  // Copies from earlier passes count as done: with 4 of 10 present the progress starts at 4.
  retouched_count_ = int(std::count_if(photos_.begin(), photos_.end(), [](const LocalPhotoPtr& p) { return p->retouchedPath.has_value(); }));
  is_retouching_ = true;
  emit changed();

  std::unique_ptr<PortraitRetouchingService> ownService;
  // The list is copied because photos_ may change during each co_await, which would break
  // iteration over it. The entries are shared pointers, so results still land in the photos on
  // screen.
  const QList<LocalPhotoPtr> walk = photos_;
  for (const LocalPhotoPtr& photo : walk) {
    // The walk ends where the list gained or lost photos.
    if (is_disposed_ || photos_.size() != walk.size()) break;
    // Checked at its turn, since a remote patch may have filled in the path during an earlier
    // wait.
    if (photo->retouchedPath) continue;
    const QString target = retouchTargetOf(folder, *photo);
    try {
      QFuture<QString> done;
      if (services_.retouch) {
        done = services_.retouch(photo->path, target, preset->state);
      } else {
        if (!ownService) ownService = std::make_unique<PortraitRetouchingService>(&ModelInitManager::instance());
        done = ownService->retouchFromAdjustState(photo->path, target, preset->state);
      }
      co_await done;
    } catch (const std::exception& e) {
      // One failed photo doesn't stop the pass. It keeps no path and isn't counted, so a later
      // pass tries it again.
      qWarning().noquote() << QStringLiteral("初修失败: ") + photo->name + QStringLiteral(": ") + errorText(e);
      continue;
    }
    if (is_disposed_) break;
    photo->retouchedPath = target;
    co_await images_.updateImageRetouchedPath(photo->id, target);
    ++retouched_count_;
    emit changed();
    // Sent after the awaited row update, so a reader of the row finds the new path.
    if (PickServerBridge::isRegistered()) PickServerBridge::broadcastImageRow(project_.id, photo->id);
  }
  // Also reached when the walk breaks off, so the busy state doesn't outlast the pass.
  is_retouching_ = false;
  emit changed();
}

AsyncTask<void> PickPhotoController::applyRemotePickSync(PpPickRemoteSyncPayload payload) {
  if (is_disposed_) co_return;
  // The settings sync rereads the project too, so a payload asking for both needs no separate
  // phase refresh.
  if (payload.refreshSettings) {
    co_await syncPickSettingsFromRemoteDb();
  } else if (payload.refreshPhase) {
    auto reread = projects_.getProject(project_.id);
    if (std::optional<PpProject> fresh = co_await reread) project_ = *fresh;
    // With an image id the signal is left to the patch below.
    if (!payload.imageDbId) emit changed();
  }
  if (payload.imageDbId) co_await patchPhotoFromRemoteDb(*payload.imageDbId);
}

AsyncTask<void> PickPhotoController::patchPhotoFromRemoteDb(qint64 imageId) {
  if (is_disposed_) co_return;
  auto read = images_.getImageById(imageId);
  const std::optional<PpImage> row = co_await read;
  // The id comes from outside, so a row that is gone or belongs to another project is ignored.
  if (!row || row->projectId != project_.id || is_disposed_) co_return;
  LocalPhotoPtr photo;
  for (const LocalPhotoPtr& p : photos_) {
    if (p->id == imageId) photo = p;
  }
  if (!photo) co_return;
  const bool pin = settings_ && settings_->recommendPinFirst > 0;
  // Compared before the assignments below overwrite the old value.
  const bool recommendationChanged = photo->recommended != row->recommended;
  std::optional<QString> retouched = row->retouchedPath;
  // A stored path whose file no longer exists is cleared in the row as well, so the photo falls
  // back to having no copy.
  if (retouched && !QFileInfo::exists(*retouched)) {
    co_await images_.updateImageRetouchedPath(imageId, std::nullopt);
    retouched.reset();
  }
  photo->status = row->status;
  photo->stars = row->stars;
  photo->flag = row->flag;
  photo->recommended = row->recommended;
  photo->tags = row->tags;
  photo->remark = row->remark;
  photo->retouchedPath = retouched;
  // A row without both dimensions leaves the size the photo already has.
  if (row->width > 0 && row->height > 0) {
    photo->size = QSizeF(double(row->width), double(row->height));
    photo->sizeMeasured = true;
  }
  // Only a changed recommendation under pinning can move a photo. Other patches skip the ordering,
  // which in random order would reshuffle the whole list.
  if (pin && recommendationChanged) {
    applyPhotoListOrdering();
  } else {
    emit changed();
  }
}

AsyncTask<void> PickPhotoController::syncPickSettingsFromRemoteDb() {
  if (is_disposed_) co_return;
  auto reread = projects_.getProject(project_.id);
  if (std::optional<PpProject> fresh = co_await reread) project_ = *fresh;
  co_await loadSettingsAndPackages(true);
  if (is_disposed_) co_return;
  emit changed();
}

}  // namespace zv
