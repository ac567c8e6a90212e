/*
 * Drives the detail page of one matting project, from loading photos and warming the engine to
 * import, preview, editing and removal. The long steps are coroutines that watch the controller
 * through a QPointer, because the page may close during a wait. A preview comes from the LRU, the
 * disk cache or the engine, lands in attached_, and runComposite() then lays it over the chosen
 * background into composite_. The counters preview_key_ and composite_generation_ let a late
 * result see that it was overtaken. Edits change images_ at once and are saved by a delayed timer,
 * which selection flushes before it switches photos.
 */
#include "controller/portrait_matting/pm_project_detail_controller.h"

#include "controller/common/photo_tool_import.h"
#include "controller/photo_import/photo_import_entry.h"
#include "controller/portrait_matting/pm_overlay_hold.h"
#include "data/portrait_matting/pm_edit_store.h"
#include "data/portrait_matting/pm_image_repository.h"
#include "data/portrait_matting/pm_project_repository.h"
#include "service/errors/error_format.h"
#include "service/portrait_matting/pm_background_presets.h"
#include "utils/app_paths.h"
#include "utils/event_bus.h"
#include "utils/data_errors.h"
#include "utils/image/packed_rgba_image.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

namespace {

constexpr int kPmImportOverlayFrom = 5;
constexpr int kPmImportYieldEvery = 24;

// Ends a preview request whose answer nobody waits for any more.
struct PmStaleResult {};

// Gives null unless the buffer holds exactly four bytes per pixel: 100 x 50 needs 20000 bytes. The
// cast comes before the multiplication so that the product is not computed in int.
std::shared_ptr<PmCachedPreview> pmBuildPreview(int width, int height, QByteArray rgba, double ratio) {
  if (width <= 0 || height <= 0 || rgba.size() != qsizetype(width) * height * 4) return nullptr;
  auto p = std::make_shared<PmCachedPreview>();
  // A QImage built over foreign memory does not own it. The copy gives the image its own pixels,
  // so it does not depend on the life of the byte array.
  p->image = QImage(reinterpret_cast<const uchar*>(rgba.constData()), width, height, width * 4,
                    QImage::Format_RGBA8888)
                 .copy();
  p->rgba = std::move(rgba);
  p->width = width;
  p->height = height;
  p->opaqueBoundsNorm = computeOpaqueBoundsNorm(p->rgba, width, height);
  // A ratio of zero or less counts as 1. At ratio 2, 800 x 600 pixels have a logical size of 400 x
  // 300.
  const double r = ratio > 0 ? ratio : 1.0;
  p->logicalSize = QSizeF(width / r, height / r);
  return p;
}

QString pmFileName(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

// Runs on the thread pool with the reply captured by value, which keeps its bytes alive for the
// worker. The first 8 bytes carry the size and are cut off before the pixels are used; a reply
// whose length does not fit that size ends in a null preview, not an exception.
QFuture<std::shared_ptr<PmCachedPreview>> pmDecodePreviewReply(QByteArray reply, double devicePixelRatio) {
  return QtConcurrent::run([reply, devicePixelRatio]() -> std::shared_ptr<PmCachedPreview> {
    const std::optional<QSize> size = packedRgbaSize(reply, PackedRgbaLength::exact);
    if (!size) return nullptr;
    return pmBuildPreview(size->width(), size->height(), reply.mid(8), devicePixelRatio);
  });
}

// The counterpart for the disk cache, where the size is already apart from the pixels.
QFuture<std::shared_ptr<PmCachedPreview>> pmDecodePreviewRgba(int width, int height, QByteArray rgba,
                                                              double devicePixelRatio) {
  return QtConcurrent::run(
      [width, height, rgba, devicePixelRatio] { return pmBuildPreview(width, height, rgba, devicePixelRatio); });
}

PortraitMattingSubjectLayout pmLayoutOf(const PmImage& image) {
  return {{image.subjectOffsetX, image.subjectOffsetY}, image.subjectScale};
}

void pmSetLayout(PmImage& image, const PortraitMattingSubjectLayout& layout) {
  image.subjectOffsetX = layout.offset.x();
  image.subjectOffsetY = layout.offset.y();
  image.subjectScale = layout.scale;
}

PmProjectDetailController::PmProjectDetailController(PmProject project, PmDetailServices services,
                                                     QStringList initialImportPaths, double devicePixelRatio,
                                                     QObject* parent)
    : QObject(parent),
      PhotoToolProjectState(std::move(project), std::move(services), devicePixelRatio) {
  // Left unset for an empty list, so a set value means there is something to import once the
  // engine has been warmed up.
  if (!initialImportPaths.isEmpty()) pending_import_ = initialImportPaths;
  save_timer_.setSingleShot(true);
  save_timer_.setInterval(kSaveDelayMs);
  connect(&save_timer_, &QTimer::timeout, this, [this] { persistCurrent(); });
}

PmProjectDetailController::~PmProjectDetailController() { lru_.clear(); }

const PortraitMattingBackgroundPreset& PmProjectDetailController::presetOf(const PmImage& image) const {
  return portraitMattingPresetAt(image.backgroundIndex);
}

QFuture<QSize> PmProjectDetailController::readImageSize(const QString& path) const {
  return services_.imageSize(path);
}

QFuture<void> PmProjectDetailController::start() { return runStart(); }

AsyncTask<void> PmProjectDetailController::runStart() {
  QPointer<PmProjectDetailController> self(this);
  checking_models_ = true;
  // All three are started before the first wait, so they can overlap instead of running in turn.
  QFuture<void> images = loadImages();
  QFuture<void> specs = loadSpecs();
  QFuture<void> models = checkModels();
  // No member is touched between these waits, so one check of self after the last is enough.
  co_await images;
  co_await specs;
  co_await models;
  if (!self) co_return;
  // Needs the photos and the specs, so it has to follow both loads.
  for (PmImage& image : images_) ensureIdPhotoSpecId(image);
  checking_models_ = false;
  emit changed();
  // The pending import stays set here, and runModelsDownloaded() picks it up once the models have
  // arrived.
  if (!models_ready_) co_return;
  co_await warmup();
  if (!self || !pending_import_ || !models_ready_) co_return;
  const QStringList paths = *pending_import_;
  // Cleared before the import begins, so the other route, start or finished download, cannot
  // import the same paths again.
  pending_import_.reset();
  co_await runImport(paths);
}

QFuture<void> PmProjectDetailController::handleModelsDownloadComplete() { return runModelsDownloaded(); }

AsyncTask<void> PmProjectDetailController::runModelsDownloaded() {
  QPointer<PmProjectDetailController> self(this);
  // A repeated completion notice ends here and does not warm the engine a second time.
  if (models_ready_) co_return;
  checking_models_ = true;
  emit changed();
  co_await checkModels();
  if (!self) co_return;
  checking_models_ = false;
  emit changed();
  if (!models_ready_) co_return;
  co_await warmup();
  if (!self || !pending_import_) co_return;
  const QStringList paths = *pending_import_;
  pending_import_.reset();
  co_await runImport(paths);
}

AsyncTask<void> PmProjectDetailController::checkModels() {
  QPointer<PmProjectDetailController> self(this);
  // A check that throws counts as missing models: the value stays false and the error is only
  // logged.
  bool ready = false;
  try {
    QFuture<bool> check = services_.checkModels();
    ready = co_await check;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("[PortraitMatting] 模型检查失败: ") + errorText(e);
  }
  if (self) models_ready_ = ready;
  qInfo().noquote() << QStringLiteral("[PortraitMatting] 模型检查: ") + (ready ? QStringLiteral("齐全") : QStringLiteral("缺少"));
}

AsyncTask<void> PmProjectDetailController::warmup() {
  QPointer<PmProjectDetailController> self(this);
  // Without a warmedUp callback the engine counts as cold, and the overlay is shown.
  const bool overlay = !(services_.warmedUp && services_.warmedUp());
  if (overlay && services_.showLoading) services_.showLoading(QStringLiteral("正在初始化抠图引擎"), 0);
  // Released however the wait ends: a page closed meanwhile ends this frame
  // without resuming it, and the overlay would stay for the next import.
  const PmOverlayHold hold(overlay && services_.releaseLoading ? services_.releaseLoading : std::function<void()>());
  // A failed warm-up ends here as a notice. It neither reaches the callers nor changes
  // models_ready_, so a pending import still goes ahead.
  try {
    QFuture<void> run = services_.warmupEngine();
    co_await run;
  } catch (const std::exception& e) {
    if (self) notify(PmNoticeLevel::error, QStringLiteral("错误"), QStringLiteral("抠图引擎初始化失败：") + formatUserError(e));
  }
}

AsyncTask<void> PmProjectDetailController::loadImages() {
  // The cached previews of photos no longer in the project go first.
  const auto pruned = [](PmProjectDetailController* self, QList<PmImage> list) -> AsyncTask<QList<PmImage>> {
    QSet<qint64> ids;
    for (const PmImage& m : list) ids.insert(m.id);
    QFuture<void> prune = PmEditStore::pruneOrphanCaches(self->project_.path, ids);
    co_await prune;
    co_return list;
  };
  const auto showCurrent = [](PmProjectDetailController* self) -> AsyncTask<void> {
    // The answer is ignored. On a miss last_request_id_ is not set, so claimPreviewRequest() can
    // still grant this photo.
    self->trySwitchToCached(self->images_[self->current_index_].id, self->current_index_);
    co_return;
  };
  return loadPhotoList(this, pruned, showCurrent);
}

// ---- saving ----

void PmProjectDetailController::scheduleSaveCurrent() {
  if (!current()) return;
  // Starting a running timer begins its delay anew, so a burst of slider moves ends in one write
  // after the last of them.
  save_timer_.start();
}

QFuture<void> PmProjectDetailController::flushSaveCurrent() {
  // Without the stop, the timeout would write the same settings once more.
  save_timer_.stop();
  return persistCurrent();
}

// Saves the photo that is current at the time of the call, not the one that was edited. Whoever
// moves current_index_ with a save outstanding has to flush first.
AsyncTask<void> PmProjectDetailController::persistCurrent() {
  QPointer<PmProjectDetailController> self(this);
  const PmImage* c = current();
  if (!c) co_return;
  // c points into images_, which can change during the wait, so it is not used after this line.
  QFuture<void> write = images_repo_->updateImageSettings(*c);
  co_await write;
  if (self) syncProjectState();
}

void PmProjectDetailController::syncProjectState() {
  const PmImage* c = current();
  // Stores the current photo as the selection, with 0 for an empty project. The new time and
  // selection go into the written copy only, not into project_.
  const PmProject written =
      project_.copyWith({.updatedAt = QDateTime::currentMSecsSinceEpoch(), .currentSelectedImageId = c ? c->id : 0});
  // Started without waiting; the row's photo count is never written here.
  projects_repo_->updateProject(written);
  bus().emitEvent(QString::fromLatin1(events::kPmProjectUpdated), project_.id);
}

// ---- previews ----

void PmProjectDetailController::attach(const std::shared_ptr<PmCachedPreview>& preview, qint64 id) {
  attached_ = preview;
  // Kept per photo apart from the LRU, so the size is still known after the preview has left it;
  // runRemove() drops the entry.
  preview_sizes_.insert(id, preview->logicalSize);
}

// The LRU takes the preview in either case, but it is shown only if its photo is the current one.
// attached_ shares ownership, so dropping the LRU slot does not pull the pixels away from the
// page.
void PmProjectDetailController::store(qint64 id, const std::shared_ptr<PmCachedPreview>& preview) {
  const PmImage* c = current();
  if (c && c->id == id) attach(preview, id);
  auto slot = std::make_unique<LruSlot>();
  slot->preview = preview;
  lru_.put(id, std::move(slot));
}

void PmProjectDetailController::detachCurrent() {
  attached_.reset();
  composite_ = QImage();
  drag_active_ = false;
}

// Grants one request per photo and starts nothing itself. The recorded id turns away repeated
// calls until another photo is claimed, or a removal or a first import resets it.
bool PmProjectDetailController::claimPreviewRequest() {
  const PmImage* c = current();
  // An import into an empty project picks its first photo when it ends.
  if (!c || preview_loading_ || importing_ || last_request_id_ == c->id) return false;
  last_request_id_ = c->id;
  return true;
}

QFuture<void> PmProjectDetailController::loadMattingPreview(bool resetScale, bool invalidateCacheFirst) {
  const PmImage* c = current();
  if (!c) return QtFuture::makeReadyFuture();
  // Each request takes the next number, and older ones find after a wait that they are no longer
  // the newest.
  const int key = ++preview_key_;
  qInfo().noquote() << QStringLiteral("[PortraitMatting] 预览开始 key=%1 file=%2 edge=%3 resetScale=%4")
                           .arg(key)
                           .arg(pmFileName(c->path))
                           .arg(c->edgeAdjust)
                           .arg(resetScale);
  // The edge value is fixed at this point, so the inference and the stored cache state agree even
  // if the slider moves while the request runs.
  return runPreview(c->id, resetScale, c->edgeAdjust, invalidateCacheFirst, key);
}

AsyncTask<void> PmProjectDetailController::runPreview(qint64 id, bool resetScale, double edge, bool invalidateFirst,
                                                      int key) {
  QPointer<PmProjectDetailController> self(this);
  if (invalidateFirst) {
    co_await invalidatePreviewCache(id);
    if (!self) co_return;
  }
  const bool cached = co_await tryCachedForLoad(id, key);
  if (!self) co_return;
  if (cached) {
    qInfo().noquote() << QStringLiteral("[PortraitMatting] 预览命中缓存 key=%1 imageId=%2").arg(key).arg(id);
    co_return;
  }
  // The cache lookup may have waited, and an overtaken request must not touch the loading flag or
  // clear the picture.
  if (!isNewest(key)) co_return;
  if (resetScale) detachCurrent();
  preview_loading_ = true;
  emit changed();
  QElapsedTimer clock;
  clock.start();
  const PmImage* photo = imageById(id);
  // Copied out, because a pointer into images_ cannot be relied on after the waits below.
  const QString path = photo ? photo->path : QString();
  try {
    QFuture<void> load = services_.ensureModelLoaded();
    co_await load;
    // Thrown rather than returned so that control still reaches the tail. If the photo was removed
    // while this request is the newest, the loading flag has to be cleared there.
    if (!self || !isNewest(key) || !imageById(id)) throw PmStaleResult{};
    QFuture<QByteArray> run = services_.preview(path, edge);
    const QByteArray reply = co_await run;
    qInfo().noquote() << QStringLiteral("[PortraitMatting] 预览推理 key=%1 耗时=%2ms bytes=%3")
                             .arg(key)
                             .arg(clock.elapsed())
                             .arg(reply.size());
    // Fewer than 8 bytes cannot hold the size header. Such a reply is dropped quietly, without the
    // failure log.
    if (!self || !isNewest(key) || !imageById(id) || reply.size() < 8) throw PmStaleResult{};
    QFuture<std::shared_ptr<PmCachedPreview>> decode = pmDecodePreviewReply(reply, ratio_);
    std::shared_ptr<PmCachedPreview> preview = co_await decode;
    if (!self) co_return;
    if (!preview) {
      qWarning().noquote() << QStringLiteral("[PortraitMatting] 预览失败 key=%1 error=预览数据长度不符").arg(key);
    } else if (PmImage* target = imageById(id)) {
      PmEditStore::savePreviewCache(project_.path, id, preview->width, preview->height, preview->rgba);
      target->hasPreview = true;
      // This is the edge the pixels were made with, which may no longer equal the photo's
      // edgeAdjust.
      target->previewEdgeAdjust = edge;
      images_repo_->updatePreviewCacheState(id, true, edge);
      // A result overtaken by a newer request is dropped; its file stays.
      const PmImage* c = current();
      if (isNewest(key) && c && c->id == id) {
        store(id, preview);
        qInfo().noquote() << QStringLiteral("[PortraitMatting] 预览完成 总耗时=%1ms key=%2").arg(clock.elapsed()).arg(key);
        co_await runComposite();
        if (!self) co_return;
        // Asked again because a newer request may have started during the composite, and its claim
        // must not be overwritten.
        if (isNewest(key)) last_request_id_ = id;
      }
    }
  } catch (const PmStaleResult&) {
    // A newer request or a removal made this one moot.
  } catch (const std::exception& e) {
    if (!self) co_return;
    qWarning().noquote() << QStringLiteral("[PortraitMatting] 预览失败 key=%1 耗时=%2ms error=%3")
                                .arg(key)
                                .arg(clock.elapsed())
                                .arg(errorText(e));
  }
  // Success, stale results and errors all meet here. Only the newest request may lower the flag,
  // since an overtaken one would end the loading state of its successor.
  if (self && isNewest(key)) {
    preview_loading_ = false;
    emit changed();
  }
}

// True tells runPreview() that nothing is left to do: the preview was shown, a newer request took
// over, or the controller is gone. False sends it on towards the engine.
AsyncTask<bool> PmProjectDetailController::tryCachedForLoad(qint64 id, int key) {
  QPointer<PmProjectDetailController> self(this);
  const PmImage* photo = imageById(id);
  if (!photo || !photo->previewValid()) co_return false;
  if (LruSlot* hit = lru_.get(id)) {
    if (isNewest(key)) {
      attach(hit->preview, id);
      co_await showCompositedFor(id, key);
    }
    co_return true;
  }
  QFuture<std::optional<PmPreviewCache>> read = PmEditStore::loadPreviewCache(project_.path, id);
  const std::optional<PmPreviewCache> disk = co_await read;
  if (!self) co_return true;
  // A cache that cannot be read is a miss only for the newest request; an overtaken one reports
  // itself as handled.
  if (!disk) co_return !isNewest(key);
  QFuture<std::shared_ptr<PmCachedPreview>> decode = pmDecodePreviewRgba(disk->width, disk->height, disk->rgba, ratio_);
  std::shared_ptr<PmCachedPreview> preview = co_await decode;
  if (!self) co_return true;
  if (!preview) co_return !isNewest(key);
  if (isNewest(key) && imageById(id)) {
    store(id, preview);
    co_await showCompositedFor(id, key);
  }
  co_return true;
}

// Moves the selection only when a cached preview is at hand. On false current_index_ is untouched,
// and runSelect() and runRemove() fall back to the engine.
AsyncTask<bool> PmProjectDetailController::trySwitchToCached(qint64 id, int index) {
  QPointer<PmProjectDetailController> self(this);
  const PmImage* photo = imageById(id);
  if (!photo || !photo->previewValid()) co_return false;
  const auto show = [this, id, index] {
    current_index_ = index;
    preview_loading_ = false;
    // Marks the photo as served, so claimPreviewRequest() does not start the engine for something
    // already shown.
    last_request_id_ = id;
    emit changed();
  };
  if (LruSlot* hit = lru_.get(id)) {
    const std::shared_ptr<PmCachedPreview> preview = hit->preview;
    current_index_ = index;  // the pinned photo before the composite
    attach(preview, id);
    co_await runComposite();
    if (self) show();
    co_return true;
  }
  QFuture<std::optional<PmPreviewCache>> read = PmEditStore::loadPreviewCache(project_.path, id);
  const std::optional<PmPreviewCache> disk = co_await read;
  // A removal during the wait can put another photo at this index. With ids 7, 8, 9, removing 7
  // moves index 1 from 8 to 9, and the id comparison catches it.
  if (!self || !disk || index >= images_.size() || images_[index].id != id) co_return false;
  QFuture<std::shared_ptr<PmCachedPreview>> decode = pmDecodePreviewRgba(disk->width, disk->height, disk->rgba, ratio_);
  std::shared_ptr<PmCachedPreview> preview = co_await decode;
  if (!self || !preview || index >= images_.size() || images_[index].id != id) co_return false;
  // Has to precede the next two calls: store() attaches only the current photo's preview, and
  // runComposite() takes background and layout from current().
  current_index_ = index;
  store(id, preview);
  co_await runComposite();
  if (self) show();
  co_return true;
}

// Also lowers a loading flag raised by an older engine request, which may no longer do so itself
// once this key is the newest.
AsyncTask<void> PmProjectDetailController::showCompositedFor(qint64 id, int key) {
  QPointer<PmProjectDetailController> self(this);
  co_await runComposite();
  if (self && isNewest(key)) {
    preview_loading_ = false;
    last_request_id_ = id;
    emit changed();
  }
}

QFuture<void> PmProjectDetailController::refreshPreviewDisplay() { return runComposite(); }

AsyncTask<void> PmProjectDetailController::runComposite() {
  QPointer<PmProjectDetailController> self(this);
  const PmImage* c = current();
  // A reference of its own keeps the preview alive through the waits, even if detachCurrent()
  // resets attached_ meanwhile.
  const std::shared_ptr<PmCachedPreview> preview = attached_;
  if (!c || !preview || preview->width <= 0 || preview->height <= 0) co_return;
  const PortraitMattingBackgroundPreset& preset = presetOf(*c);
  // Of several overlapping runs only the last may write composite_. If run 5 starts while run 4
  // waits, run 4 reads 5 from the counter and stops.
  const int generation = ++composite_generation_;
  // A preset without a colour needs no engine call. The counter has already moved, so a colour
  // composite still under way cannot come back and replace the empty image.
  if (!portraitMattingPresetHasColor(preset)) {
    composite_ = QImage();
    emit changed();
    co_return;
  }
  const MattingBackgroundArgs background = portraitMattingBackgroundArgs(preset);
  const MattingSubjectArgs subject =
      portraitMattingSubjectArgs(pmLayoutOf(*c), QSizeF(preview->width, preview->height), preview->logicalSize);
  try {
    QFuture<QByteArray> run =
        services_.composite(preview->rgba, quint32(preview->width), quint32(preview->height), background, subject);
    const QByteArray reply = co_await run;
    if (!self || generation != composite_generation_) co_return;
    QFuture<QImage> decode = decodePackedRgbaStrictAsync(reply);
    QImage image = co_await decode;
    if (!self || generation != composite_generation_) co_return;
    // The previous composite_ stays in place here, as it does when the engine throws.
    if (image.isNull()) {
      qWarning().noquote() << QStringLiteral("[PortraitMatting] 预览背景合成失败: 合成数据长度不符");
      co_return;
    }
    composite_ = std::move(image);
    emit changed();
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("[PortraitMatting] 预览背景合成失败: ") + errorText(e);
  }
}

// Clears the photo's flags, the display and the LRU before the first wait, so a switch to this
// photo meanwhile does not find the old preview in memory. The stored file and the row follow.
AsyncTask<void> PmProjectDetailController::invalidatePreviewCache(qint64 id) {
  PmImage* photo = imageById(id);
  if (!photo) co_return;
  photo->hasPreview = false;
  photo->previewEdgeAdjust = 0;
  const PmImage* c = current();
  if (c && c->id == id) detachCurrent();
  lru_.remove(id);
  QFuture<void> remove = PmEditStore::deletePreviewCache(project_.path, id);
  co_await remove;
  QFuture<void> row = images_repo_->invalidatePreview(id);
  co_await row;
}

// ---- edits ----

void PmProjectDetailController::setBackgroundIndex(int index) {
  PmImage* c = current() ? &images_[current_index_] : nullptr;
  if (!c || c->backgroundIndex == index) return;
  c->backgroundIndex = index;
  emit changed();
  scheduleSaveCurrent();
  // Not waited for; a later change overtakes this run through the generation counter. With nothing
  // attached there is nothing to draw, and a preview that arrives later reads the new index.
  if (attached_) runComposite();
}

// Only records and saves the value, clamped so that 1.4 becomes 1.0. The engine does not run again
// until applyEdgeAdjust().
void PmProjectDetailController::setEdgeAdjust(double value) {
  if (!current()) return;
  images_[current_index_].edgeAdjust = std::clamp(value, 0.0, 1.0);
  emit changed();
  scheduleSaveCurrent();
}

QFuture<void> PmProjectDetailController::applyEdgeAdjust() {
  const PmImage* c = current();
  if (!c) return QtFuture::makeReadyFuture();
  // Claimed up front, because preview_loading_ is not yet raised while the old cache is being
  // deleted, and claimPreviewRequest() could otherwise grant the same photo.
  last_request_id_ = c->id;
  return loadMattingPreview(false, true);
}

void PmProjectDetailController::setSubjectSelected(bool selected) {
  const PmImage* c = current();
  if (!c) return;
  // Held in memory per photo; unlike the other edits it schedules no save.
  subject_selected_.insert(c->id, selected);
  emit changed();
}

// Runs no composite, so frequent calls during a drag stay cheap. finishSubjectDrag() draws the
// final layout once.
void PmProjectDetailController::setSubjectLayout(const PortraitMattingSubjectLayout& layout) {
  if (!current()) return;
  pmSetLayout(images_[current_index_], layout.clamped());
  emit changed();
  scheduleSaveCurrent();
}

// Repeated calls with true announce the drag only once. With false the flag does not fall at once
// but after the composite in runFinishDrag().
void PmProjectDetailController::setSubjectDragActive(bool active) {
  if (active) {
    if (!drag_active_) {
      drag_active_ = true;
      emit changed();
    }
    return;
  }
  finishSubjectDrag();
}

QFuture<void> PmProjectDetailController::finishSubjectDrag() { return runFinishDrag(); }

AsyncTask<void> PmProjectDetailController::runFinishDrag() {
  QPointer<PmProjectDetailController> self(this);
  const PmImage* c = current();
  // Waits before the flag falls, so the end of the drag is not announced while the composite for
  // the final layout is still running.
  if (c && attached_ && portraitMattingPresetHasColor(presetOf(*c))) co_await runComposite();
  if (self && drag_active_) {
    drag_active_ = false;
    emit changed();
  }
}

// ---- import, selection, removal ----

QFuture<void> PmProjectDetailController::importPaths(QStringList paths) { return runImport(std::move(paths)); }

AsyncTask<void> PmProjectDetailController::runImport(QStringList paths) {
  QPointer<PmProjectDetailController> self(this);
  const std::optional<FreshImport> picked = freshImports(paths, models_ready_);
  if (!picked) co_return;
  const ScreenedImport screened = co_await screenPhotoToolImportOnWorker(picked->fresh);
  if (!self) co_return;
  // Comes before the test for zero, so the user hears about skipped files even when none were
  // taken.
  tellSkippedImports(screened.skipped, services_);
  const int total = int(screened.taken.size());
  if (total == 0) co_return;
  // Raised only for an import into an empty project, where it makes claimPreviewRequest() refuse
  // until the first photo has been selected.
  importing_ = picked->intoEmpty;
  // Holds the error so that the flag can be cleared before it is passed on to the caller.
  std::exception_ptr failure;
  try {
    // Gone before the flag below is cleared, on a failure too.
    const PhotoToolImportOverlay overlay(services_, total, kPmImportOverlayFrom);
    const QList<qint64> sizes = screened.sizes;
    const auto made = [this](qint64 id, const QString& path) {
      PmImage added;
      added.id = id;
      added.projectId = project_.id;
      added.path = path;
      ensureIdPhotoSpecId(added);
      return added;
    };
    // The overlay is lent by pointer, so the rows have to be finished before this block ends; the
    // wait below sees to that.
    AsyncTask<void> rows = addPhotoRows(this, screened.taken, sizes, &overlay, kPmImportYieldEvery, made);
    co_await rows;
    if (!self) co_return;
    // Collected after the rows were added, so the new photos count as present when orphaned caches
    // are pruned.
    QSet<qint64> ids;
    for (const PmImage& m : images_) ids.insert(m.id);
    QFuture<void> prune = PmEditStore::pruneOrphanCaches(project_.path, ids);
    co_await prune;
    if (!self) co_return;
    bus().emitEvent(QString::fromLatin1(events::kPmImagesImported), project_.id);
    notify(PmNoticeLevel::success, QStringLiteral("成功导入%1张照片").arg(total));
    if (picked->intoEmpty && !images_.isEmpty()) {
      // Has to fall before changed() is emitted, or a listener asking claimPreviewRequest() for
      // the first photo would be refused. Resetting last_request_id_ below serves the same end.
      importing_ = false;
      current_index_ = 0;
      lru_.clear();
      detachCurrent();
      last_request_id_.reset();
      emit changed();
      syncProjectState();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Covers the ways out that bypass the block above, such as an exception. A flag left set would
  // block preview claims from then on.
  if (self && importing_) {
    importing_ = false;
    emit changed();
  }
  if (failure) std::rethrow_exception(failure);
}

QFuture<void> PmProjectDetailController::selectImage(int index) { return runSelect(index); }

AsyncTask<void> PmProjectDetailController::runSelect(int index) {
  QPointer<PmProjectDetailController> self(this);
  if (index == current_index_ || index < 0 || index >= images_.size()) co_return;
  // Must run while the old photo is still current, since the save writes whatever current()
  // returns.
  co_await flushSaveCurrent();
  if (!self || index >= images_.size()) co_return;
  // Read after the wait, because a removal may have shifted the list. From here on the id, not the
  // index, identifies the photo.
  const qint64 id = images_[index].id;
  const bool cached = co_await trySwitchToCached(id, index);
  if (!self) co_return;
  if (cached) {
    syncProjectState();
    co_return;
  }
  if (index >= images_.size() || images_[index].id != id) co_return;
  current_index_ = index;
  detachCurrent();
  // Set before changed() goes out, so a listener cannot claim the same photo and start a second
  // request beside the one below.
  last_request_id_ = id;
  emit changed();
  syncProjectState();
  // Not waited for: the selection counts as done before its preview is ready.
  loadMattingPreview(true);
}

QFuture<void> PmProjectDetailController::removeImage(int index) { return runRemove(index); }

AsyncTask<void> PmProjectDetailController::runRemove(int index) {
  QPointer<PmProjectDetailController> self(this);
  // No photo is removed while a task is running.
  if (index < 0 || index >= images_.size() || task_status_ != kIdle) co_return;
  const qint64 id = images_[index].id;
  if (index == current_index_) {
    co_await flushSaveCurrent();
    if (!self) co_return;
  } else {
    save_timer_.stop();
  }
  co_await deleteStoredPhoto(this, id, &PmEditStore::deleteImageFiles, events::kPmImagesDeleted);
  if (!self) co_return;
  // Searched again by id, since the index may have moved during the waits. If the photo is already
  // gone the result equals the list size and the method ends.
  const int at = int(std::find_if(images_.begin(), images_.end(), [id](const PmImage& m) { return m.id == id; }) -
                     images_.begin());
  if (at >= images_.size()) co_return;
  images_.removeAt(at);
  subject_selected_.remove(id);
  preview_sizes_.remove(id);
  lru_.remove(id);
  const int old = current_index_;
  // Keeps the same photo selected where it can: with 3 selected, removing 1 gives 2. Removing the
  // selected photo picks the one before it, and removing a selected 0 gives -1, which the clamp
  // lifts to 0.
  current_index_ = images_.isEmpty() ? 0 : std::clamp(old < at ? old : old - 1, 0, int(images_.size()) - 1);
  detachCurrent();
  last_request_id_.reset();
  emit changed();
  syncProjectState();
  if (images_.isEmpty()) co_return;
  // Needed even if the selected photo is the same as before, because detachCurrent() has just
  // cleared its picture.
  const qint64 next = images_[current_index_].id;
  const bool cached = co_await trySwitchToCached(next, current_index_);
  if (self && !cached) {
    last_request_id_ = next;
    loadMattingPreview(true);
  }
}

void PmProjectDetailController::close() {
  save_timer_.stop();
  flushSaveCurrent();
  cancelTask();
  lru_.clear();
  detachCurrent();
  // A running layout export keeps the engine; closeAndRelease() then gives it back when the export
  // ends.
  if (!layout_exporting_ && services_.releaseEngine) services_.releaseEngine();
}

void PmProjectDetailController::closeAndRelease() {
  close();
  // Without such an export close() has done all the work, and ownership stays with the parent.
  if (!layout_exporting_) return;
  // Taken from its parent so that the page's destruction does not delete the controller during the
  // export. From here on it deletes itself.
  setParent(nullptr);
  // The export clears its flag and announces it on every way out.
  auto done = std::make_shared<QMetaObject::Connection>();
  *done = connect(this, &PmProjectDetailController::changed, this, [this, done] {
    // changed() is emitted for many reasons; only one that comes after the export flag has fallen
    // counts.
    if (layout_exporting_) return;
    // Disconnected first, so another changed() before the deferred deletion cannot release the
    // engine twice.
    disconnect(*done);
    if (services_.releaseEngine) services_.releaseEngine();
    // Deferred because this code runs inside a signal of the very object to be deleted.
    deleteLater();
  });
}

}  // namespace zv
