/*
 * Holds one open retouch project: its photos, the current photo's adjustments, the selection, the
 * panel, the undo history and the edited marks. change() puts an edit on screen, and commit()
 * saves it to the sidecar and adds the undo step. Moving to another photo reads that photo's
 * sidecar first and sends the preview event afterwards. Reads can overlap, so generation counters
 * and the id of the photo that owns state_ decide whether a late answer still counts. After
 * close() the waiting coroutines find open_ false and stop.
 */
#include "controller/portrait_retouch/pr_project_session.h"
#include "service/errors/error_format.h"

#include "data/database.h"
#include "data/portrait_retouch/pr_image_repository.h"
#include "data/portrait_retouch/pr_project_repository.h"
#include "data/portrait_retouch/pr_retouch_events.h"
#include "data/portrait_retouch/xmp_util.h"
#include "utils/data_errors.h"
#include "utils/exception_text.h"
#include "utils/photo_file_check.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace zv {

namespace {

// The scan of all sidecars lets the event loop run after this many photos: with 100 photos, after
// the 40th and the 80th.
constexpr int kEditedMarkYieldEvery = 40;

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

void emitBus(const char* name, const std::any& payload = {}) { bus().emitEvent(QString::fromLatin1(name), payload); }

// Replaces the eight crop values and leaves every other adjustment as it is in `state`.
PrAdjustState withCrop(const PrAdjustState& state, const PrCropTransform& crop) {
  PrAdjustEdit edit;
  edit.cropLeft(crop.left)
      .cropTop(crop.top)
      .cropRight(crop.right)
      .cropBottom(crop.bottom)
      .cropAngle(crop.angle)
      .cropFlipH(crop.flipH)
      .cropFlipV(crop.flipV)
      .cropRotation90(crop.rotation90);
  return state.copyWith(edit);
}

// A preset never changes the crop.
PrAdjustState withCropOf(const PrAdjustState& state, const PrAdjustState& cropSource) {
  return withCrop(state, PrCropTransform::of(cropSource));
}

// Runs `fn` once the event loop has finished the current frame.
void afterFrame(QObject* context, std::function<void()> fn) { QTimer::singleShot(0, context, std::move(fn)); }

// A zero-length pause that lets queued events run.
QFuture<void> yieldToEventLoop(QObject* context) {
  // The timer's callback shares ownership of the promise, which has to outlive this function.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QTimer::singleShot(0, context, [promise] { promise->finish(); });
  return promise->future();
}

}  // namespace

PrProjectSession::PrProjectSession(PrProject project, PrSessionServices services, QObject* parent)
    : QObject(parent), project_(std::move(project)), services_(std::move(services)) {
  AppDatabase& db = services_.database ? *services_.database : AppDatabase::instance();
  images_repo_ = std::make_unique<PrImageRepository>(db);
  projects_repo_ = std::make_unique<PrProjectRepository>(db);
}

// close() returns at once when it has already run, so destroying a closed session releases nothing
// twice.
PrProjectSession::~PrProjectSession() { close(); }

XmpUtil& PrProjectSession::sidecars() const {
  return services_.sidecars ? *services_.sidecars : XmpUtil::instance();
}

QString PrProjectSession::cacheDir() const {
  return project_.path.isEmpty() ? QString() : QDir(project_.path).filePath(QStringLiteral("cache"));
}

std::optional<PrImage> PrProjectSession::currentImage() const {
  // The index is 0 for an empty list as well, so the range check is what tells that there is no
  // photo.
  if (current_index_ < 0 || current_index_ >= images_.size()) return std::nullopt;
  return images_[current_index_];
}

QFuture<void> PrProjectSession::open() {
  auto append = [this](const std::any& payload) {
    if (const auto* kind = std::any_cast<QString>(&payload)) emit appendRequested(*kind);
  };
  auto reset = [this](const std::any&) {
    if (open_) runResetAllEffects();
  };
  auto preset = [this](const std::any& payload) { applyPreset(payload); };
  // The callbacks hold a bare `this`, which is valid because close() takes every one of them off
  // the bus.
  listeners_ << qMakePair(QString::fromLatin1(events::kPrPhotosAppendRequest), bus().on(events::kPrPhotosAppendRequest, append));
  listeners_ << qMakePair(QString::fromLatin1(events::kPrResetAllEffects), bus().on(events::kPrResetAllEffects, reset));
  listeners_ << qMakePair(QString::fromLatin1(events::kPrApplyPreset), bus().on(events::kPrApplyPreset, preset));
  QPointer<PrProjectSession> self(this);
  afterFrame(this, [self] {
    if (self && self->open_) self->runEnsurePack();
  });
  return loadPhotos();
}

void PrProjectSession::close() {
  if (!open_) return;
  // Falls before anything else is released, so that code reached from here on, and coroutines that
  // resume later, see a closed session.
  open_ = false;
  for (const auto& [name, handle] : listeners_) bus().off(name, handle);
  listeners_.clear();
  exporting_ = false;
  undo_.clear();
  releaseCompare();
  // An empty project path would name the working folder: nothing to trim.
  if (services_.cleanupDiskCache && !cacheDir().isEmpty()) {
    services_.cleanupDiskCache(cacheDir()).onFailed([](const std::exception& e) {
      qDebug().noquote() << QStringLiteral("清理缓存失败: ") + errorText(e);
    });
  }
  // A pack still loading is not counted here: holds_pack_ is false until then, and runEnsurePack()
  // gives that reference back itself.
  if (holds_pack_ && services_.releasePack) services_.releasePack();
  holds_pack_ = false;
}

AsyncTask<void> PrProjectSession::runEnsurePack() {
  if (!services_.ensurePack) co_return;
  QPointer<PrProjectSession> self(this);
  try {
    co_await services_.ensurePack();
    if (!self) co_return;
    // The page closed while the pack loaded: the reference goes at once.
    if (!self->open_) {
      if (self->services_.releasePack) self->services_.releasePack();
      co_return;
    }
    self->holds_pack_ = true;
  } catch (const std::exception& e) {
    if (self && self->open_ && self->services_.showError) {
      self->services_.showError(QStringLiteral("错误"), formatUserError(QStringLiteral("人像初修模型加载失败："), e));
    }
  }
}

QFuture<void> PrProjectSession::loadPhotos() { return runLoadPhotos(); }

AsyncTask<void> PrProjectSession::runLoadPhotos() {
  QPointer<PrProjectSession> self(this);
  // reloadPhotos() raises the same number, so a mismatch after the waits means that a newer read
  // of the list has begun.
  const quint64 generation = ++photos_read_generation_;
  QList<PrImage> photos = co_await images_repo_->getProjectImages(project_.id);
  const std::optional<PrProject> row = co_await projects_repo_->getProject(project_.id);
  if (!self || !open_) co_return;
  // A reload (an import right after opening) read the list after this one.
  if (generation != photos_read_generation_) photos = images_;
  // The freshly read row wins over the project handed in, whose selected photo may be out of date.
  const qint64 show = row ? row->currentSelectedImageId : project_.currentSelectedImageId;
  // A stored 0 or less opens Color, everything else Portrait; a missing row counts as 1 and so
  // opens Portrait.
  const PrPanel panel = (row ? row->currentPanel : 1) <= 0 ? PrPanel::Color : PrPanel::Portrait;
  if (row) project_ = *row;
  // The flag is switched off in the database when a project opens, and syncProjectState() keeps
  // writing it as false.
  if (row && row->realtimeColorAdjust) {
    project_ = row->copyWith({.row = {.updatedAt = nowMs()}, .realtimeColorAdjust = false});
    co_await projects_repo_->updateProject(project_);
    if (!self || !open_) co_return;
  }
  images_ = photos;
  current_index_ = indexOfImageId(show);
  // With the stored photo gone, index 0 is only a stand-by: the first non-empty order from the
  // strip then moves to its own first photo. With {3, 2, 0} that is photo 3, although 0 is visible
  // too.
  take_first_shown_ = std::none_of(photos.cbegin(), photos.cend(), [show](const PrImage& p) { return p.id == show; });
  selected_.clear();
  // Both are set, so leaving crop mode has a panel to return to.
  panel_ = panel_before_crop_ = panel;
  emit changed();
  // emitPreviewUpdate() holds back a visible photo until its sidecar is read, so the update has to
  // come after this wait.
  co_await loadCurrentXmp();
  if (!self || !open_) co_return;
  loadAllCropDisplayInfo();
  if (!images_.isEmpty()) {
    afterFrame(this, [self] {
      if (self && self->open_) self->emitPreviewUpdate();
    });
  }
}

QFuture<void> PrProjectSession::reloadPhotos() {
  return [](PrProjectSession* self) -> AsyncTask<void> {
    QPointer<PrProjectSession> guard(self);
    // The photo is remembered by id, because additions and deletions shift positions.
    const std::optional<PrImage> current = self->currentImage();
    const quint64 generation = ++self->photos_read_generation_;
    const QList<PrImage> photos = co_await self->images_repo_->getProjectImages(self->project_.id);
    // An overtaken reload gives up here; the newer one does the remaining steps.
    if (!guard || !self->open_ || generation != self->photos_read_generation_) co_return;
    self->images_ = photos;
    self->current_index_ = current ? self->indexOfImageId(current->id) : 0;
    if (!current) self->take_first_shown_ = true;
    QSet<int> kept;
    for (int i : std::as_const(self->selected_)) {
      // Drops positions beyond the end of a shorter list, and the current one, which the selection
      // must not hold.
      if (i >= 0 && i < photos.size() && i != self->current_index_) kept.insert(i);
    }
    self->selected_ = kept;
    emit self->changed();
    co_await self->loadCurrentXmp();
    if (!guard || !self->open_) co_return;
    self->loadAllCropDisplayInfo();
    self->emitPreviewUpdate();
    self->syncProjectState();
  }(this);
}

void PrProjectSession::refreshImageRows(const QList<PrImage>& rows) {
  // The current index, the selection and the strip's order are positions, so new rows are taken
  // only with the same ids in the same order; any other list is ignored.
  if (!open_ || rows.size() != images_.size()) return;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (rows[i].id != images_[i].id) return;
  }
  images_ = rows;
  emit changed();
}

// Gives 0 for an unknown id too; a caller that must tell the two apart has to look for itself, as
// runLoadPhotos() does.
int PrProjectSession::indexOfImageId(qint64 imageId) const {
  for (int i = 0; i < images_.size(); ++i) {
    if (images_[i].id == imageId) return i;
  }
  return 0;
}

QFuture<void> PrProjectSession::loadCurrentXmp() { return runLoadCurrentXmp(); }

// Reads the current photo's sidecar into state_. The answer is used only if no newer read has
// begun, the photo is still current and it was not edited during the wait.
AsyncTask<void> PrProjectSession::runLoadCurrentXmp() {
  QPointer<PrProjectSession> self(this);
  const quint64 generation = ++xmp_read_generation_;
  const quint64 editsAtStart = state_edits_;
  // While this is false, no preview event goes out for a visible photo, as state_ may still hold
  // the previous photo's values.
  xmp_loaded_ = false;
  const std::optional<PrImage> image = currentImage();
  if (image) {
    const PrAdjustState state = co_await sidecars().load(project_.path, image->id);
    if (!self) co_return;
    // The first state read becomes the start of the photo's history. This holds even for an
    // overtaken read, since the state belongs to this id either way.
    if (!undo_.hasImage(image->id)) undo_.initImage(image->id, state);
    // An older read that lands late would put another photo's values (or
    // values from before an edit) on screen and into the next save.
    const std::optional<PrImage> now = currentImage();
    const bool stillWanted = generation == xmp_read_generation_ && now && now->id == image->id;
    // The counter alone is not enough: the edit must also have been made to this photo, which
    // noteEdit() records.
    const bool editedMeanwhile = state_edits_ != editsAtStart && state_image_id_ == image->id;
    if (open_ && stillWanted && !editedMeanwhile) {
      state_ = state;
      state_image_id_ = image->id;
      updateCropDisplayInfo(image->id, state);
      emit changed();
      loadCurrentImageDimensions();
    }
  } else if (open_ && generation == xmp_read_generation_) {
    // Without a photo the state has no owner, so stateIsCurrentPhotos() is false and change()
    // ignores edits.
    state_ = PrAdjustState();
    state_image_id_.reset();
    emit changed();
  }
  // Only the newest read sets the flag; an older one ending first would let a preview out with the
  // wrong values.
  if (generation == xmp_read_generation_) xmp_loaded_ = true;
}

bool PrProjectSession::stateIsCurrentPhotos() const {
  const std::optional<PrImage> image = currentImage();
  // An empty state_image_id_ compares unequal to any id, so a state without an owner gives false.
  return image && state_image_id_ == image->id;
}

// Has to follow each edit of state_: a sidecar read under way sees the raised counter and leaves
// the new values alone.
void PrProjectSession::noteEdit() {
  ++state_edits_;
  if (const std::optional<PrImage> image = currentImage()) state_image_id_ = image->id;
}

void PrProjectSession::loadCurrentImageDimensions() {
  const std::optional<PrImage> image = currentImage();
  if (!image || !services_.imageDimensions) return;
  QPointer<PrProjectSession> self(this);
  const qint64 id = image->id;
  const QString path = image->path;
  services_.imageDimensions(path)
      .then(this,
            [self, path](const bridge::ImageDimensions& d) {
              if (!self || !self->open_) return;
              self->image_size_ = QSize(int(d.width), int(d.height));
              // The size is kept together with its path, because another photo may be current when
              // the answer arrives.
              self->image_size_path_ = path;
              emit self->changed();
            })
      .onFailed(this, [self, id, path](const std::exception&) {
        // The previous size stays; a file the engine cannot size may be
        // damaged since its import, which its bytes tell.
        if (self) self->checkReadable(id, path);
      });
}

void PrProjectSession::checkReadable(qint64 imageId, const QString& path) {
  QPointer<PrProjectSession> self(this);
  // An empty result means the file can be read, so the failure to size it has no further effect.
  findUnreadablePhotoFiles({path}).then(this, [self, imageId](const QStringList& unreadable) {
    if (self && !unreadable.isEmpty()) self->markUnreadable(imageId);
  });
}

QFuture<void> PrProjectSession::saveCurrentXmp() {
  const std::optional<PrImage> image = currentImage();
  if (!image) return QtFuture::makeReadyFuture();
  // The state is passed by value, so the write keeps these values even if another photo becomes
  // current meanwhile.
  return runSaveXmp(image->id, image->path, state_);
}

AsyncTask<void> PrProjectSession::runSaveXmp(qint64 imageId, QString photoPath, PrAdjustState state) {
  QPointer<PrProjectSession> self(this);
  // Numbers the saves of each photo; after a failure only the latest one may correct the edited
  // mark.
  const quint64 save = ++xmp_saves_[imageId];
  // The retouched count follows the committed change at once: the write
  // ends with the disk's flush, which a busy disk can hold for a second.
  markEdited(imageId, !state.isSameAsInitial());
  emit changed();
  // The exception is carried out of the handler because co_await is not allowed inside a catch
  // block, and the recovery below has to wait for a read.
  std::exception_ptr failure;
  try {
    co_await sidecars().save(project_.path, imageId, state);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || !open_) co_return;
  if (!failure) {
    // A successful write clears the record, so a later failure of this photo is shown again.
    sidecar_failed_.remove(imageId);
    co_return;
  }
  qWarning().noquote() << QStringLiteral("保存调整失败: ") + exceptionText(failure);
  reportSidecarFailure(imageId, photoPath);
  // The mark goes back to what the sidecar holds, unless a newer write
  // has been asked for since.
  PrAdjustState stored;
  // If this read fails as well, `stored` keeps its default values and the mark follows those.
  try {
    stored = co_await sidecars().load(project_.path, imageId);
  } catch (...) {
    qWarning().noquote() << QStringLiteral("读取调整失败: ") + exceptionText(std::current_exception());
  }
  if (!self || !open_ || xmp_saves_.value(imageId) != save) co_return;
  markEdited(imageId, !stored.isSameAsInitial());
  emit changed();
}

void PrProjectSession::reportSidecarFailure(qint64 imageId, const QString& photoPath) {
  // One bar per photo until a write of it succeeds again, not one per commit.
  if (!open_ || sidecar_failed_.contains(imageId)) return;
  sidecar_failed_.insert(imageId);
  if (services_.showError) services_.showError(QStringLiteral("保存调整失败"), QFileInfo(photoPath).fileName());
}

void PrProjectSession::markUnreadable(qint64 imageId) {
  if (!open_ || unreadable_.contains(imageId)) return;
  unreadable_.insert(imageId);
  // Noted for a running scan too, which would otherwise bring the mark back from the sidecar it
  // read.
  marked_during_scan_.insert(imageId, false);
  if (edited_.remove(imageId)) emit changed();
}

// True when the edit must be dropped. Without a current photo it gives false and leaves the
// decision to the caller's other checks.
bool PrProjectSession::refuseEditOfUnreadable() {
  const std::optional<PrImage> image = currentImage();
  if (!image || !unreadable_.contains(image->id)) return false;
  tellUnreadable();
  return true;
}

void PrProjectSession::tellUnreadable() {
  const std::optional<PrImage> image = currentImage();
  if (!image) return;
  // Each photo is reported once, however many edits are tried on it.
  if (!unreadable_told_.contains(image->id)) {
    unreadable_told_.insert(image->id);
    if (services_.showError) {
      services_.showError(QStringLiteral("照片无法读取"),
                          QStringLiteral("%1 已损坏或不是照片，不能修图").arg(QFileInfo(image->path).fileName()));
    }
  }
}

QFuture<void> PrProjectSession::loadAllCropDisplayInfo() { return runLoadAllCropDisplayInfo(); }

AsyncTask<void> PrProjectSession::runLoadAllCropDisplayInfo() {
  QPointer<PrProjectSession> self(this);
  // Photos and folder are copied, because a reload can replace both members while the scan waits.
  const QList<PrImage> photos = images_;
  const QString folder = project_.path;
  // Marks set while the scan runs are newer than what it read.
  const quint64 scan = ++edited_scan_;
  marked_during_scan_.clear();
  QSet<qint64> edited;
  for (int i = 0; i < photos.size(); ++i) {
    const PrAdjustState state = co_await sidecars().load(folder, photos[i].id);
    if (!self) co_return;
    if (!state.isSameAsInitial()) edited.insert(photos[i].id);
    updateCropDisplayInfo(photos[i].id, state);
    if ((i + 1) % kEditedMarkYieldEvery == 0) {
      co_await yieldToEventLoop(this);
      if (!self) co_return;
    }
  }
  // A scan overtaken by a newer one publishes nothing; the newer one owns the collected marks.
  if (!open_ || scan != edited_scan_) co_return;
  // An unreadable photo does not count as edited even when it has a sidecar, the same rule as in
  // markEdited().
  for (qint64 id : std::as_const(unreadable_)) edited.remove(id);
  // Later marks win in both directions: a photo saved during the scan is added, one reset during
  // it is removed.
  for (auto it = marked_during_scan_.cbegin(); it != marked_during_scan_.cend(); ++it) {
    if (it.value()) {
      edited.insert(it.key());
    } else {
      edited.remove(it.key());
    }
  }
  marked_during_scan_.clear();
  edited_ = edited;
  emit changed();
}

void PrProjectSession::markEdited(qint64 imageId, bool edited) {
  if (edited && unreadable_.contains(imageId)) edited = false;
  if (edited) {
    edited_.insert(imageId);
  } else {
    edited_.remove(imageId);
  }
  // Recorded whether or not a scan is running; the next scan clears the map when it starts.
  marked_during_scan_.insert(imageId, edited);
}

void PrProjectSession::updateCropDisplayInfo(qint64 imageId, const PrAdjustState& state) {
  const CropDisplayInfo info = CropDisplayInfo::of(state);
  if (info.hasAny()) {
    crop_info_.insert(imageId, info);
  } else {
    // No entry stands for nothing to display, so a crop that was taken back must remove the old
    // one.
    crop_info_.remove(imageId);
  }
}

// Shows an edit without saving it; commit() does the saving. Color edits send the preview with
// every change, edits from the other panels only on commit.
void PrProjectSession::change(const PrAdjustState& state, PrPanel from) {
  if (!open_) return;
  // While another photo's sidecar is read the values shown are the previous
  // photo's; an edit of them must not reach the new photo. The panels are
  // told the state again so they do not keep the ignored value.
  if (!stateIsCurrentPhotos()) {
    emit changed();
    return;
  }
  if (refuseEditOfUnreadable()) {
    emit changed();
    return;
  }
  state_ = state;
  noteEdit();
  emit changed();
  emitBus(events::kPrParamsChangedByUser);
  if (from == PrPanel::Color) emitPreviewUpdate();
}

void PrProjectSession::commit(PrPanel from) {
  // The same conditions as in change(), but silent, since change() has already told the panels and
  // the user.
  if (!open_ || !stateIsCurrentPhotos()) return;
  if (const std::optional<PrImage> image = currentImage(); image && unreadable_.contains(image->id)) return;
  saveCurrentXmp();
  if (const std::optional<PrImage> image = currentImage()) undo_.push(image->id, state_);
  if (from != PrPanel::Color) emitPreviewUpdate();
}

bool PrProjectSession::previewWithinVisibleList() const {
  if (images_.isEmpty()) return false;
  // Until the strip has reported an order, any current photo counts as visible; an empty order is
  // a report that nothing is shown.
  if (!visible_order_) return true;
  return !visible_order_->isEmpty() && visible_order_->contains(current_index_);
}

void PrProjectSession::emitPreviewUpdate(std::optional<qint64> appliedPresetId) {
  const bool within = previewWithinVisibleList();
  // Only a visible photo waits for its sidecar. For a hidden one the event goes out at once,
  // without path or id.
  if (!xmp_loaded_ && within) return;
  PrPreviewUpdateEvent event;
  if (within) {
    const PrImage image = images_[current_index_];
    event.imagePath = image.path;
    event.imageId = image.id;
  }
  event.params = prStateToRetouchParams(state_);
  event.cacheDir = cacheDir();
  event.appliedPresetId = appliedPresetId;
  event.crop = PrCropTransform::of(state_);
  emitBus(events::kPrPreviewUpdate, prEventPayload(event));
}

void PrProjectSession::syncProjectState() {
  const std::optional<PrImage> image = currentImage();
  // Crop is not stored as the panel; the one to return to is, as opening a project knows only
  // Color and Portrait.
  const PrPanel panel = panel_ == PrPanel::Crop ? panel_before_crop_ : panel_;
  project_ = project_.copyWith({.row = {.updatedAt = nowMs(), .currentSelectedImageId = image ? int(image->id) : 0},
                                .currentPanel = int(panel),
                                .realtimeColorAdjust = false});
  // The write is not waited for and a failure is only logged; the handler returns a number because
  // onFailed must give the future's own result type.
  projects_repo_->updateProject(project_).onFailed([](const std::exception& e) {
    qWarning().noquote() << QStringLiteral("保存项目状态失败: ") + errorText(e);
    return 0;
  });
  emitBus(events::kPrProjectUpdated, project_.id);
}

void PrProjectSession::switchAdjustPanel(PrPanel panel) {
  if (panel == panel_) return;
  // Ends crop mode first so that its closing event is sent; the panel it restores is then replaced
  // by the requested one.
  if (panel_ == PrPanel::Crop) leaveCropMode();
  panel_ = panel;
  emit changed();
  syncProjectState();
}

void PrProjectSession::enterCropMode() {
  if (!open_ || images_.isEmpty() || panel_ == PrPanel::Crop) return;
  panel_before_crop_ = panel_;
  panel_ = PrPanel::Crop;
  emit changed();
  emitBus(events::kPrCropModeChanged, prEventPayload(PrCropModeEvent{true, PrCropTransform::of(state_)}));
}

void PrProjectSession::leaveCropMode() {
  if (panel_ != PrPanel::Crop) return;
  panel_ = panel_before_crop_;
  emit changed();
  // The state still holds the crop from before crop mode.
  emitBus(events::kPrCropModeChanged, prEventPayload(PrCropModeEvent{false, PrCropTransform::of(state_)}));
}

// Takes the crop over as a single edit with one undo step and one save. Crop mode ends before the
// preview update goes out.
void PrProjectSession::confirmCrop(const PrCropTransform& crop) {
  if (!open_ || panel_ != PrPanel::Crop) return;
  state_ = withCrop(state_, crop);
  noteEdit();
  panel_ = panel_before_crop_;
  if (const std::optional<PrImage> image = currentImage()) {
    updateCropDisplayInfo(image->id, state_);
    undo_.push(image->id, state_);
  }
  emit changed();
  saveCurrentXmp();
  emitBus(events::kPrCropModeChanged, prEventPayload(PrCropModeEvent{false, crop}));
  emitPreviewUpdate();
}

QFuture<void> PrProjectSession::makeCurrent(int index) { return runMakeCurrent(index); }

AsyncTask<void> PrProjectSession::runMakeCurrent(int index) {
  if (!open_ || index < 0 || index >= images_.size()) co_return;
  take_first_shown_ = false;
  // The photo about to become current has to leave the selection, as the two must not overlap.
  selected_.remove(index);
  // For the photo already current only the changed selection is announced; its sidecar is not read
  // again.
  if (index == current_index_) {
    emit changed();
    co_return;
  }
  // The crop of one photo never carries over to another.
  leaveCropMode();
  current_index_ = index;
  emit changed();
  QPointer<PrProjectSession> self(this);
  // If a later call has moved on during this wait and its own read is unfinished, xmp_loaded_ is
  // still false and the update below is held back.
  co_await loadCurrentXmp();
  if (!self || !open_) co_return;
  emitPreviewUpdate();
  syncProjectState();
}

void PrProjectSession::setSelectedIndices(QSet<int> indices) {
  indices.remove(current_index_);
  selected_ = std::move(indices);
  emit changed();
}

void PrProjectSession::afterHistoryMove(const std::optional<PrAdjustState>& state) {
  const std::optional<PrImage> image = currentImage();
  // No state means the history had no step to move to, and everything stays as it is.
  if (!state || !image || !open_) return;
  state_ = *state;
  noteEdit();
  updateCropDisplayInfo(image->id, state_);
  emit changed();
  // The restored state is saved but not pushed, because it came out of the history itself.
  saveCurrentXmp();
  emitPreviewUpdate();
}

void PrProjectSession::undo() {
  if (const std::optional<PrImage> image = currentImage()) afterHistoryMove(undo_.undo(image->id));
}

void PrProjectSession::redo() {
  if (const std::optional<PrImage> image = currentImage()) afterHistoryMove(undo_.redo(image->id));
}

void PrProjectSession::onListFilterChanged() {
  if (!open_) return;
  selected_.clear();
  emit changed();
}

// Takes over the strip's new order, moves a current photo that dropped out of it to the first one
// shown, and sends a preview only when what is visible has changed.
void PrProjectSession::onVisibleOrderedIndicesChanged(const QList<int>& order) {
  if (!open_) return;
  const bool hadOrder = visible_order_.has_value();
  // Worked out before the order is replaced, as the branches at the end compare the old view with
  // the new one.
  const bool wasVisible = !images_.isEmpty() && hadOrder && !visible_order_->isEmpty() &&
                          visible_order_->contains(current_index_);
  const bool takeFirst = take_first_shown_ && !order.isEmpty();
  // The wish to start at the strip's first photo is used up by the first non-empty order; later
  // sorting leaves a visible photo current.
  if (!order.isEmpty()) take_first_shown_ = false;
  // With order {3, 2, 0}, a current photo 1 is hidden and gives way to 3, while a current photo 0
  // stays unless the first photo was still to be taken.
  const bool moveCurrent = !images_.isEmpty() && !order.isEmpty() &&
                           (!order.contains(current_index_) || (takeFirst && order.first() != current_index_));
  visible_order_ = order;
  QSet<int> kept;
  for (int i : std::as_const(selected_)) {
    if (order.contains(i)) kept.insert(i);
  }
  selected_ = kept;
  if (moveCurrent) {
    current_index_ = order.first();
    selected_.remove(current_index_);
  }
  emit changed();
  if (images_.isEmpty()) return;
  const bool nowVisible = !order.isEmpty() && order.contains(current_index_);
  // Reached only with an empty order, since a non-empty one has already moved the current photo
  // into view.
  if (!nowVisible) {
    emitPreviewUpdate();
  } else if (moveCurrent) {
    QPointer<PrProjectSession> self(this);
    loadCurrentXmp().then(this, [self] {
      if (!self || !self->open_) return;
      self->emitPreviewUpdate();
      self->syncProjectState();
    });
  } else if (hadOrder && !wasVisible) {
    // The photo is back in view after an update without a path, so it is sent again. A first order
    // needs nothing, as the photo counted as visible before it.
    emitPreviewUpdate();
  }
}

void PrProjectSession::holdCompare() {
  // Repeated calls while held send nothing, so each show event is matched by one hide event;
  // close() releases a compare still held.
  if (compare_held_) return;
  compare_held_ = true;
  emitBus(events::kPrShowOriginal, true);
}

void PrProjectSession::releaseCompare() {
  if (!compare_held_) return;
  compare_held_ = false;
  emitBus(events::kPrShowOriginal, false);
}

void PrProjectSession::setExporting(bool value) {
  if (exporting_ == value) return;
  exporting_ = value;
  emit changed();
}

void PrProjectSession::setSyncing(bool value) {
  if (syncing_ == value) return;
  syncing_ = value;
  emit changed();
}

void PrProjectSession::setRegeneratingIds(QSet<qint64> ids) {
  regenerating_ = std::move(ids);
  emit changed();
}

// Brings the marks, crop display and history of any photo in line with a given state. It writes no
// sidecar and leaves state_ alone, even for the current photo.
void PrProjectSession::refreshPhotoRecords(qint64 imageId, const PrAdjustState& state) {
  if (!open_) return;
  updateCropDisplayInfo(imageId, state);
  markEdited(imageId, !state.isSameAsInitial());
  undo_.push(imageId, state);
  emit changed();
}

void PrProjectSession::applyPreset(const std::any& payload) {
  const auto* event = prEventPayload<PrApplyPresetEvent>(payload);
  // The crop kept below comes from state_, which must therefore belong to the current photo and
  // not to the one before.
  if (!event || !open_ || !stateIsCurrentPhotos()) return;
  state_ = withCropOf(event->state, state_);
  noteEdit();
  emit changed();
  if (const std::optional<PrImage> image = currentImage()) {
    saveCurrentXmp();
    undo_.push(image->id, state_);
  }
  // The preset's id travels only with this update; the other callers leave it empty.
  emitPreviewUpdate(event->presetId);
}

// Puts all adjustments back to their defaults, the crop included, and deletes the sidecar instead
// of saving a default one.
AsyncTask<void> PrProjectSession::runResetAllEffects() {
  QPointer<PrProjectSession> self(this);
  state_ = PrAdjustState();
  noteEdit();
  emit changed();
  if (const std::optional<PrImage> image = currentImage()) {
    updateCropDisplayInfo(image->id, state_);
    // Carries the outcome out of the handler, so the members are touched only after the check that
    // the session still exists.
    bool removed = true;
    try {
      co_await sidecars().remove(project_.path, image->id);
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("删除调整文件失败: ") + errorText(e);
      removed = false;
    }
    if (!self || !open_) co_return;
    if (removed) {
      sidecar_failed_.remove(image->id);
    } else {
      reportSidecarFailure(image->id, image->path);
    }
    // The default state is pushed as a step of its own, so the reset can be undone. It is built
    // anew because state_ may have changed during the wait.
    undo_.push(image->id, PrAdjustState());
    markEdited(image->id, false);
    emit changed();
  }
  emitPreviewUpdate();
  emitBus(events::kPrParamsChangedByUser);
}

}  // namespace zv

#include "moc_pr_project_session.cpp"
