#include "controller/inpaint/ip_project_detail_controller.h"

#include "controller/common/photo_tool_import.h"
#include "controller/photo_import/photo_import_entry.h"
#include "controller/tools/tool_run_events.h"
#include "data/inpaint/ip_image_repository.h"
#include "data/inpaint/ip_project_repository.h"
#include "service/errors/error_format.h"
#include "service/export/running_exports.h"
#include "service/inpaint/ip_edit_store.h"
#include "service/native/inpaint_service.h"
#include "utils/data_errors.h"
#include "utils/event_bus.h"
#include "utils/image/packed_rgba_image.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

namespace {

std::unique_ptr<IpCachedPreview> ipPreviewFromRgba(QByteArray rgba, int width, int height) {
  auto p = std::make_unique<IpCachedPreview>();
  p->image = QImage(reinterpret_cast<const uchar*>(rgba.constData()), width, height, width * 4, QImage::Format_RGBA8888)
                 .copy();
  p->rgba = std::move(rgba);
  p->width = width;
  p->height = height;
  return p;
}

}  // namespace

bool ipPreviewBufferValid(const QByteArray& bytes) {
  return packedRgbaSize(bytes, PackedRgbaLength::exact).has_value();
}

QString ipExportFileName(qint64 imageId, const QString& path, QSet<QString>& used) {
  const QString name = QFileInfo(path).fileName();
  if (!used.contains(name)) {
    used.insert(name);
    return name;
  }
  const QString renamed = QString::number(imageId) + QLatin1Char('_') + name;
  used.insert(renamed);
  return renamed;
}

IpProjectDetailController::IpProjectDetailController(IpProject project, IpDetailServices services,
                                                     QStringList initialImportPaths, double devicePixelRatio,
                                                     QObject* parent)
    : QObject(parent),
      PhotoToolProjectState(std::move(project), std::move(services), devicePixelRatio) {
  if (!services_.inpaint) services_.inpaint = std::make_shared<InpaintService>();
  brush_ratio_ = std::clamp(project_.brushRatio, kMinBrushRatio, kMaxBrushRatio);
  if (!initialImportPaths.isEmpty()) pending_import_ = initialImportPaths;
  save_timer_.setSingleShot(true);
  save_timer_.setInterval(kSaveDelayMs);
  connect(&save_timer_, &QTimer::timeout, this, [this] { persist(save_target_, false); });
  connect(&repeat_timer_, &QTimer::timeout, this, &IpProjectDetailController::repeatTick);
}

IpProjectDetailController::~IpProjectDetailController() {
  cancel_requested_ = true;
  shown_ = QImage();
  lru_.clear();
  // Not awaited: the reference goes back when the engine answers.
  if (InpaintService::packHeld()) services_.inpaint->releaseEngine();
}

int IpProjectDetailController::repairedCount() const {
  return int(std::count_if(images_.begin(), images_.end(), [](const IpImageEditState& m) { return m.hasEdits; }));
}

void IpProjectDetailController::setDevicePixelRatio(double ratio) {
  if (ratio > 0) ratio_ = ratio;
}

const QImage* IpProjectDetailController::shownPreview() const { return shown_.isNull() ? nullptr : &shown_; }

// ---- brush ----

void IpProjectDetailController::setBrushRatio(double ratio) {
  const double clamped = std::clamp(ratio, kMinBrushRatio, kMaxBrushRatio);
  if (clamped == brush_ratio_) return;
  brush_ratio_ = clamped;
  emit changed();
}

double IpProjectDetailController::brushRadiusLogical() const {
  const IpImageEditState* c = current();
  if (!c) return 10;
  return std::clamp(std::min(c->width, c->height) * brush_ratio_, 1.0, 10000.0);
}

int IpProjectDetailController::brushLabelValue() const {
  const IpImageEditState* c = current();
  const double side = c ? std::min(c->width, c->height) : 100.0;
  return std::clamp(int(std::lround(side * brush_ratio_)), 1, 10000);
}

void IpProjectDetailController::startBrushRepeat(bool decrease, std::function<bool()> keyHeld) {
  repeat_timer_.stop();
  repeat_mode_ = decrease ? IpBrushRepeat::decrease : IpBrushRepeat::increase;
  repeat_key_held_ = std::move(keyHeld);
  decrease ? decreaseBrush() : increaseBrush();
  repeat_timer_.setSingleShot(true);
  repeat_timer_.start(kRepeatDelayMs);
}

void IpProjectDetailController::repeatTick() {
  if (repeat_mode_ == IpBrushRepeat::none) return;
  if (repeat_key_held_ && !repeat_key_held_()) {
    cancelBrushRepeat();
    return;
  }
  if (repeat_timer_.isSingleShot()) {
    // The wait is over: from now on a step every interval.
    repeat_timer_.setSingleShot(false);
    repeat_timer_.start(kRepeatIntervalMs);
    return;
  }
  repeat_mode_ == IpBrushRepeat::decrease ? decreaseBrush() : increaseBrush();
}

void IpProjectDetailController::cancelBrushRepeat() {
  repeat_mode_ = IpBrushRepeat::none;
  repeat_timer_.stop();
  repeat_key_held_ = {};
}

// ---- strokes ----

bool IpProjectDetailController::isInsideImage(QPointF p) const {
  const IpImageEditState* c = current();
  if (!c) return false;
  if (c->pixelWidth > 0 && c->pixelHeight > 0) {
    return p.x() >= 0 && p.y() >= 0 && p.x() <= (c->pixelWidth - 1) / ratio_ && p.y() <= (c->pixelHeight - 1) / ratio_;
  }
  return p.x() >= 0 && p.y() >= 0 && p.x() <= c->width && p.y() <= c->height;
}

QPointF IpProjectDetailController::clampImgCoord(QPointF p) const {
  const IpImageEditState* c = current();
  if (!c) return p;
  const double maxX = c->pixelWidth > 0 ? (c->pixelWidth - 1) / ratio_ : c->width;
  const double maxY = c->pixelHeight > 0 ? (c->pixelHeight - 1) / ratio_ : c->height;
  return {std::clamp(p.x(), 0.0, std::max(0.0, maxX)), std::clamp(p.y(), 0.0, std::max(0.0, maxY))};
}

bool IpProjectDetailController::startStroke(QPointF p, bool isErase) {
  if (!current() || single_run_ || !isInsideImage(p)) return false;
  current_stroke_ = IpStrokeData{{p}, brushRadiusLogical(), isErase};
  emit changed();
  return true;
}

void IpProjectDetailController::extendStroke(QPointF p) {
  if (!current_stroke_) return;
  current_stroke_->points << clampImgCoord(p);
  emit changed();
}

void IpProjectDetailController::commitStroke() {
  if (!current_stroke_) return;
  const bool hadPoints = !current_stroke_->points.isEmpty();
  commitCurrentStrokeIfAny();
  if (hadPoints) scheduleSaveCurrent();
  emit changed();
}

void IpProjectDetailController::commitCurrentStrokeIfAny() {
  std::optional<IpStrokeData> stroke = std::move(current_stroke_);
  current_stroke_.reset();
  if (!stroke || stroke->points.isEmpty() || current_index_ >= images_.size()) return;
  IpImageEditState& c = images_[current_index_];
  c.strokes << *stroke;
  c.redoStack.clear();
}

void IpProjectDetailController::cancelStroke() {
  if (!current_stroke_) return;
  current_stroke_.reset();
  emit changed();
}

void IpProjectDetailController::dropPreview(qint64 imageId) {
  lru_.remove(imageId);
  if (const IpImageEditState* c = current(); c && c->id == imageId) shown_ = QImage();
}

void IpProjectDetailController::undo() {
  if (current_index_ >= images_.size()) return;
  IpImageEditState& c = images_[current_index_];
  if (current_stroke_) {
    current_stroke_.reset();
  } else if (!c.strokes.isEmpty()) {
    c.redoStack << c.strokes.takeLast();
    if (c.strokes.size() < c.confirmedStrokeCount) {
      // The preview holds a stroke that is gone.
      c.confirmedStrokeCount = c.strokes.size();
      dropPreview(c.id);
      if (c.strokes.isEmpty()) c.hasEdits = false;
      flushSaveCurrent(true);
      emit changed();
      return;
    }
  }
  scheduleSaveCurrent();
  emit changed();
}

void IpProjectDetailController::redo() {
  if (current_index_ >= images_.size()) return;
  IpImageEditState& c = images_[current_index_];
  if (c.redoStack.isEmpty()) return;
  c.strokes << c.redoStack.takeLast();
  scheduleSaveCurrent();
  emit changed();
}

void IpProjectDetailController::clearMask() {
  if (current_index_ >= images_.size()) return;
  IpImageEditState& c = images_[current_index_];
  c.strokes.clear();
  c.redoStack.clear();
  current_stroke_.reset();
  c.confirmedStrokeCount = 0;
  c.hasEdits = false;
  dropPreview(c.id);
  flushSaveCurrent(true);
  emit changed();
}

bool IpProjectDetailController::hasMaskFor(const IpImageEditState& image) const {
  for (const IpStrokeData& s : image.strokes) {
    if (!s.isErase) return true;
  }
  const IpImageEditState* c = current();
  return c && c->id == image.id && current_stroke_ && !current_stroke_->isErase && !current_stroke_->points.isEmpty();
}

bool IpProjectDetailController::previewUpToDateFor(const IpImageEditState& image) const {
  if (image.confirmedStrokeCount != image.strokes.size()) return false;
  const IpImageEditState* c = current();
  return !(c && c->id == image.id && current_stroke_);
}

bool IpProjectDetailController::imageNeedsInpaint(const IpImageEditState& image) const {
  return hasMaskFor(image) && !previewUpToDateFor(image);
}

int IpProjectDetailController::pendingInpaintCount() const {
  return int(std::count_if(images_.begin(), images_.end(),
                           [this](const IpImageEditState& m) { return imageNeedsInpaint(m); }));
}

bool IpProjectDetailController::canRunSingleInpaint() const {
  const IpImageEditState* c = current();
  return !single_run_ && !batch_run_ && c && imageNeedsInpaint(*c);
}

bool IpProjectDetailController::canRunBatchInpaint() const {
  return models_ready_ && !single_run_ && !batch_run_ && !exporting_ && pendingInpaintCount() > 0;
}

std::vector<bridge::InpaintStroke> IpProjectDetailController::engineStrokesFor(const IpImageEditState& image) const {
  QList<IpStrokeData> all = image.strokes;
  const IpImageEditState* c = current();
  if (c && c->id == image.id && current_stroke_ && !current_stroke_->points.isEmpty()) all << *current_stroke_;
  std::vector<bridge::InpaintStroke> out;
  out.reserve(size_t(all.size()));
  for (const IpStrokeData& s : all) {
    bridge::InpaintStroke e;
    e.points.reserve(size_t(s.points.size()) * 2);
    for (const QPointF& p : s.points) {
      double x = p.x() * ratio_;
      double y = p.y() * ratio_;
      if (image.pixelWidth >= 1) x = std::clamp(x, 0.0, double(image.pixelWidth - 1));
      if (image.pixelHeight >= 1) y = std::clamp(y, 0.0, double(image.pixelHeight - 1));
      e.points.push_back(float(x));
      e.points.push_back(float(y));
    }
    e.brushRadius = float(s.brushRadius * ratio_);
    e.isErase = s.isErase;
    out.push_back(std::move(e));
  }
  return out;
}

// ---- opening ----

QFuture<void> IpProjectDetailController::start() { return runStart(); }

AsyncTask<void> IpProjectDetailController::runStart() {
  QPointer<IpProjectDetailController> self(this);
  co_await loadImages();
  if (!self) co_return;
  co_await initModels();
  if (!self) co_return;
  co_await tryPendingImport();
}

AsyncTask<void> IpProjectDetailController::loadImages() {
  // Each photo with the strokes its edit file holds.
  const auto withEdits = [](IpProjectDetailController* self,
                            QList<IpImage> photos) -> AsyncTask<QList<IpImageEditState>> {
    QList<IpImageEditState> loaded;
    for (const IpImage& row : photos) {
      IpImageEditState state;
      state.id = row.id;
      state.path = row.path;
      QFuture<std::optional<IpImageEditData>> edit = IpEditStore::loadEditData(self->project_.path, row.id);
      const std::optional<IpImageEditData> data = co_await edit;
      if (data) {
        state.strokes = data->strokes;
        state.confirmedStrokeCount = data->confirmedStrokeCount;
        state.hasEdits = data->hasEdits;
      }
      loaded << state;
    }
    co_return loaded;
  };
  const auto showCurrent = [](IpProjectDetailController* self) -> AsyncTask<void> {
    co_await self->ensureCurrentDimensions();
    co_await self->showCachedPreviewForCurrent();
  };
  return loadPhotoList(this, withEdits, showCurrent);
}

AsyncTask<void> IpProjectDetailController::initModels() {
  QPointer<IpProjectDetailController> self(this);
  checking_models_ = true;
  emit changed();
  bool ready = false;
  try {
    QFuture<bool> check = services_.checkModels ? services_.checkModels() : QtFuture::makeReadyFuture(true);
    ready = co_await check;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("检查穿帮修复模型失败: ") + formatUserError(e);
  }
  if (!self) co_return;
  checking_models_ = false;
  models_ready_ = ready;
  emit changed();
  if (ready) co_await preloadModel();
}

AsyncTask<void> IpProjectDetailController::preloadModel() {
  QPointer<IpProjectDetailController> self(this);
  try {
    QFuture<void> load = services_.inpaint->ensureModelLoaded();
    co_await load;
  } catch (const std::exception& e) {
    if (self) notify(IpNoticeLevel::error, QStringLiteral("错误"), QStringLiteral("模型加载失败：") + formatUserError(e));
  }
}

AsyncTask<void> IpProjectDetailController::tryPendingImport() {
  if (!pending_import_ || pending_import_->isEmpty() || !models_ready_) co_return;
  const QStringList paths = *pending_import_;
  pending_import_.reset();
  co_await runImport(paths);
}

QFuture<void> IpProjectDetailController::handleModelsDownloaded(bool ok) {
  return [](IpProjectDetailController* self, bool ok) -> AsyncTask<void> {
    QPointer<IpProjectDetailController> guard(self);
    if (!ok) co_return;
    co_await self->initModels();
    if (!guard) co_return;
    co_await self->tryPendingImport();
  }(this, ok);
}

// ---- photos ----

QFuture<void> IpProjectDetailController::importPaths(QStringList paths) { return runImport(std::move(paths)); }

AsyncTask<void> IpProjectDetailController::runImport(QStringList paths) {
  QPointer<IpProjectDetailController> self(this);
  const std::optional<FreshImport> picked = freshImports(paths, models_ready_);
  if (!picked) co_return;
  const ScreenedImport screened = co_await screenPhotoToolImportOnWorker(picked->fresh);
  if (!self) co_return;
  tellSkippedImports(screened.skipped, services_);
  const int total = int(screened.taken.size());
  if (total == 0) co_return;
  const PhotoToolImportOverlay overlay(services_, total, kImportOverlayFrom);
  const QList<qint64> sizes = screened.sizes;
  const auto made = [](qint64 id, const QString& path) {
    IpImageEditState added;
    added.id = id;
    added.path = path;
    return added;
  };
  AsyncTask<void> rows = addPhotoRows(this, screened.taken, sizes, &overlay, kImportYieldEvery, made);
  co_await rows;
  if (!self) co_return;
  bus().emitEvent(QString::fromLatin1(events::kIpImagesImported), project_.id);
  notify(IpNoticeLevel::success, QStringLiteral("成功导入%1张照片").arg(total));
  if (picked->intoEmpty && !images_.isEmpty()) {
    current_index_ = 0;
    emit changed();
    co_await ensureCurrentDimensions();
  }
}

QFuture<void> IpProjectDetailController::selectImage(int index) { return runSelect(index); }

AsyncTask<void> IpProjectDetailController::runSelect(int index) {
  QPointer<IpProjectDetailController> self(this);
  if (index == current_index_ || index < 0 || index >= images_.size()) co_return;
  commitCurrentStrokeIfAny();
  flushSaveCurrent();
  current_index_ = index;
  shown_ = QImage();
  syncProjectState();
  emit changed();
  co_await ensureCurrentDimensions();
  if (!self) co_return;
  co_await showCachedPreviewForCurrent();
}

QFuture<void> IpProjectDetailController::removeImage(int index) { return runRemove(index); }

AsyncTask<void> IpProjectDetailController::runRemove(int index) {
  QPointer<IpProjectDetailController> self(this);
  if (index < 0 || index >= images_.size()) co_return;
  const qint64 id = images_[index].id;
  if (index == current_index_) {
    QFuture<void> flush = flushSaveCurrent();
    co_await flush;
    if (!self) co_return;
  } else {
    save_timer_.stop();
  }
  co_await deleteStoredPhoto(this, id, &IpEditStore::deleteImageFiles, events::kIpImagesDeleted);
  if (!self) co_return;
  int at = -1;
  for (int i = 0; i < images_.size(); ++i) {
    if (images_[i].id == id) at = i;
  }
  if (at < 0) co_return;
  shown_ = QImage();
  lru_.remove(id);
  images_.removeAt(at);
  if (images_.isEmpty()) {
    current_index_ = 0;
    current_stroke_.reset();
  } else {
    const int next = current_index_ < at ? current_index_ : current_index_ - 1;
    current_index_ = std::clamp(next, 0, int(images_.size()) - 1);
  }
  syncProjectState();
  emit changed();
  if (!images_.isEmpty()) {
    co_await ensureCurrentDimensions();
    if (!self) co_return;
    co_await showCachedPreviewForCurrent();
  }
}

AsyncTask<void> IpProjectDetailController::ensureCurrentDimensions() {
  QPointer<IpProjectDetailController> self(this);
  const IpImageEditState* c = current();
  if (!c || c->dimensionsLoaded) co_return;
  const qint64 id = c->id;
  try {
    QFuture<QSize> read = services_.imageSize(c->path);
    const QSize size = co_await read;
    if (!self) co_return;
    if (IpImageEditState* m = imageById(id)) {
      m->pixelWidth = size.width();
      m->pixelHeight = size.height();
      m->width = size.width() / ratio_;
      m->height = size.height() / ratio_;
      m->dimensionsLoaded = true;
      emit changed();
    }
  } catch (const std::exception& e) {
    if (self) notify(IpNoticeLevel::error, QStringLiteral("错误"), QStringLiteral("无法加载图片：") + formatUserError(e));
  }
}

AsyncTask<bool> IpProjectDetailController::ensureDimensionsFor(qint64 imageId, QString* why) {
  QPointer<IpProjectDetailController> self(this);
  IpImageEditState* m = imageById(imageId);
  if (!m) {
    if (why) *why = QStringLiteral("照片已被移除");
    co_return false;
  }
  if (m->dimensionsLoaded) co_return true;
  const QString path = m->path;
  try {
    QFuture<QSize> read = services_.imageSize(path);
    const QSize size = co_await read;
    if (!self) co_return false;
    m = imageById(imageId);
    if (!m) co_return false;
    m->pixelWidth = size.width();
    m->pixelHeight = size.height();
    m->width = size.width() / ratio_;
    m->height = size.height() / ratio_;
    m->dimensionsLoaded = true;
    co_return true;
  } catch (const std::exception&) {
    const QString error = formatUserFailure(QStringLiteral("处理失败"), std::current_exception());
    qDebug().noquote() << QStringLiteral("读取尺寸失败: ") + path + QStringLiteral(", ") + error;
    if (why) *why = error;
    co_return false;
  }
}

// ---- saving ----

IpImageEditData IpProjectDetailController::editDataOf(const IpImageEditState& image) const {
  return {image.strokes, image.confirmedStrokeCount, image.hasEdits};
}

AsyncTask<void> IpProjectDetailController::persist(qint64 imageId, bool invalidatePreview) {
  const IpImageEditState* m = imageById(imageId);
  if (!m) co_return;
  const IpImageEditData data = editDataOf(*m);
  const QString folder = project_.path;
  // Both are queued at once: a later save of the photo must queue behind
  // this one, never before it.
  QFuture<void> del = QtFuture::makeReadyFuture();
  if (invalidatePreview) {
    dropPreview(imageId);
    del = IpEditStore::deletePreviewCache(folder, imageId);
  }
  QFuture<void> save = IpEditStore::saveEditData(folder, imageId, data);
  co_await del;
  co_await save;
}

void IpProjectDetailController::scheduleSaveCurrent() {
  const IpImageEditState* c = current();
  if (!c) return;
  save_target_ = c->id;
  save_timer_.start();
}

QFuture<void> IpProjectDetailController::flushSaveCurrent(bool invalidatePreview) {
  save_timer_.stop();
  const IpImageEditState* c = current();
  if (!c) return QtFuture::makeReadyFuture();
  return persist(c->id, invalidatePreview);
}

void IpProjectDetailController::syncProjectState() {
  const IpImageEditState* c = current();
  project_ = project_.copyWith(
      {.row = {.updatedAt = QDateTime::currentMSecsSinceEpoch(), .currentSelectedImageId = c ? c->id : 0},
       .brushRatio = brush_ratio_});
  projects_repo_->updateProject(project_).then(this, [id = project_.id](int) {
    bus().emitEvent(QString::fromLatin1(events::kIpProjectUpdated), id);
  });
}

QFuture<void> IpProjectDetailController::closeQuietly() { return runClose(); }

AsyncTask<void> IpProjectDetailController::runClose() {
  QPointer<IpProjectDetailController> self(this);
  cancelBrushRepeat();
  QFuture<void> flush = flushSaveCurrent();
  co_await flush;
  if (!self) co_return;
  const IpImageEditState* c = current();
  project_ = project_.copyWith(
      {.row = {.updatedAt = QDateTime::currentMSecsSinceEpoch(), .currentSelectedImageId = c ? c->id : 0},
       .brushRatio = brush_ratio_});
  QFuture<int> write = projects_repo_->updateProject(project_);
  co_await write;
  bus().emitEvent(QString::fromLatin1(events::kIpProjectUpdated), project_.id);
}

// ---- previews ----

AsyncTask<bool> IpProjectDetailController::applyPreviewBytes(qint64 imageId, QByteArray bytes) {
  QPointer<IpProjectDetailController> self(this);
  if (!ipPreviewBufferValid(bytes)) co_return false;
  const std::optional<QSize> size = packedRgbaSize(bytes, PackedRgbaLength::exact);
  const int w = size->width();
  const int h = size->height();
  QFuture<std::shared_ptr<IpCachedPreview>> decode = QtConcurrent::run([bytes, w, h] {
    return std::shared_ptr<IpCachedPreview>(ipPreviewFromRgba(bytes.mid(8), w, h).release());
  });
  std::shared_ptr<IpCachedPreview> decoded = co_await decode;
  if (!self || cancel_requested_) co_return false;
  IpImageEditState* m = imageById(imageId);
  if (!m) co_return false;
  m->confirmedStrokeCount = m->strokes.size();
  m->hasEdits = true;
  const QByteArray rgba = decoded->rgba;
  auto entry = std::make_unique<IpCachedPreview>(*decoded);
  if (const IpImageEditState* c = current(); c && c->id == imageId) shown_ = entry->image;
  lru_.put(imageId, std::move(entry));
  emit changed();
  try {
    QFuture<QString> jpeg = IpEditStore::savePreviewFromRgba(*services_.inpaint, project_.path, imageId, rgba, w, h);
    co_await jpeg;
    // The photo as it is now: a save queued meanwhile holds an older state.
    if (!self) co_return true;
    if (const IpImageEditState* now = imageById(imageId)) {
      QFuture<void> save = IpEditStore::saveEditData(project_.path, imageId, editDataOf(*now));
      co_await save;
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("保存预览缓存失败: ") + formatUserError(e);
  }
  co_return true;
}

AsyncTask<void> IpProjectDetailController::showCachedPreviewForCurrent() {
  QPointer<IpProjectDetailController> self(this);
  const IpImageEditState* c = current();
  if (!c || !previewUpToDateFor(*c) || !c->hasEdits) {
    shown_ = QImage();
    co_return;
  }
  const qint64 id = c->id;
  if (IpCachedPreview* cached = lru_.get(id)) {
    shown_ = cached->image;
    emit changed();
    co_return;
  }
  QFuture<std::optional<QByteArray>> read = IpEditStore::loadPreviewJpegBytes(project_.path, id);
  const std::optional<QByteArray> bytes = co_await read;
  if (!self || !current() || current()->id != id) co_return;
  if (!bytes) {
    shown_ = QImage();
    emit changed();
    co_return;
  }
  QFuture<QImage> decode = QtConcurrent::run([b = *bytes] { return QImage::fromData(b, "JPEG"); });
  const QImage image = co_await decode;
  if (!self || !current() || current()->id != id || image.isNull()) co_return;
  auto entry = std::make_unique<IpCachedPreview>();
  entry->image = image;
  shown_ = image;
  lru_.put(id, std::move(entry));
  emit changed();
}

// ---- runs ----

QFuture<void> IpProjectDetailController::runInpaint() { return runSingle(); }

AsyncTask<void> IpProjectDetailController::runSingle() {
  QPointer<IpProjectDetailController> self(this);
  const IpImageEditState* c = current();
  if (!models_ready_ || !c || !hasMaskFor(*c) || single_run_) co_return;
  const qint64 id = c->id;
  const QString path = c->path;
  const std::vector<bridge::InpaintStroke> strokes = engineStrokesFor(*c);
  cancel_requested_ = false;
  single_run_ = true;
  emit changed();
  try {
    QFuture<void> load = services_.inpaint->ensureModelLoaded();
    co_await load;
    if (!self || cancel_requested_) co_return;
    QFuture<QByteArray> preview = services_.inpaint->inpaintPreview(path, strokes);
    const QByteArray bytes = co_await preview;
    if (!self || cancel_requested_) co_return;
    const bool applied = co_await applyPreviewBytes(id, bytes);
    if (!self) co_return;
    if (!applied && !cancel_requested_) notify(IpNoticeLevel::error, QStringLiteral("修复失败"), QStringLiteral("预览数据无效"));
  } catch (const std::exception& e) {
    if (self) notify(IpNoticeLevel::error, QStringLiteral("修复失败"), formatUserError(e));
  }
  if (!self) co_return;
  single_run_ = false;
  emit changed();
}

QFuture<void> IpProjectDetailController::runBatchInpaint() { return runBatch(); }

AsyncTask<void> IpProjectDetailController::runBatch() {
  QPointer<IpProjectDetailController> self(this);
  if (!models_ready_ || single_run_ || batch_run_ || exporting_) co_return;
  commitCurrentStrokeIfAny();
  QList<qint64> ids;
  for (const IpImageEditState& m : images_) {
    if (imageNeedsInpaint(m)) ids << m.id;
  }
  if (ids.isEmpty()) {
    notify(IpNoticeLevel::warning, QStringLiteral("没有待修复的照片"));
    emit changed();
    co_return;
  }
  cancel_requested_ = false;
  batch_run_ = true;
  const int total = int(ids.size());
  if (services_.showLoading) services_.showLoading(QStringLiteral("批量修复"), total);
  emit changed();
  QList<ToolFileFailure> failed;
  int done = 0;
  try {
    QFuture<void> load = services_.inpaint->ensureModelLoaded();
    co_await load;
    if (services_.setProgress) services_.setProgress(0, total);
    for (qint64 id : ids) {
      if (!self || cancel_requested_) break;
      const QString path = imageById(id) ? imageById(id)->path : QString();
      QString why;
      const bool sized = co_await ensureDimensionsFor(id, &why);
      if (!self) co_return;
      const IpImageEditState* m = imageById(id);
      if (!sized || !m) {
        failed << toolFileFailure(path, why);
      } else {
        try {
          QFuture<QByteArray> preview = services_.inpaint->inpaintPreview(path, engineStrokesFor(*m));
          const QByteArray bytes = co_await preview;
          if (!self || cancel_requested_) break;
          const bool applied = co_await applyPreviewBytes(id, bytes);
          if (!self) co_return;
          if (!applied) failed << ToolFileFailure{path, QStringLiteral("预览数据无效")};
        } catch (const std::exception&) {
          const QString error = formatUserFailure(QStringLiteral("处理失败"), std::current_exception());
          qDebug().noquote() << QStringLiteral("批量修复失败: ") + path + QStringLiteral(", ") + error;
          failed << toolFileFailure(path, error);
        }
      }
      ++done;
      if (services_.setProgress) services_.setProgress(done, total);
    }
    if (self && !cancel_requested_) {
      if (!failed.isEmpty()) {
        notifyFailures(QStringLiteral("批量修复完成"),
                       QStringLiteral("成功 %1 张，失败 %2 张").arg(total - failed.size()).arg(failed.size()), failed);
      } else {
        notify(IpNoticeLevel::success, QStringLiteral("完成"), QStringLiteral("已修复 %1 张照片").arg(total));
      }
    }
  } catch (const std::exception& e) {
    if (self && !cancel_requested_) notify(IpNoticeLevel::error, QStringLiteral("批量修复失败"), formatUserError(e));
  }
  if (services_.releaseLoading) services_.releaseLoading();
  if (!self) co_return;
  batch_run_ = false;
  emit changed();
}

QFuture<void> IpProjectDetailController::exportTo(QString chosenFolder) { return runExport(std::move(chosenFolder)); }

AsyncTask<void> IpProjectDetailController::runExport(QString chosenFolder) {
  QPointer<IpProjectDetailController> self(this);
  QList<qint64> ids;
  for (const IpImageEditState& m : images_) {
    if (m.hasEdits) ids << m.id;
  }
  if (ids.isEmpty() || exporting_ || batch_run_) co_return;
  const QString exportDir = QDir(chosenFolder).filePath(QStringLiteral("修复结果"));
  QElapsedTimer clock;
  clock.start();
  if (services_.track) services_.track(QStringLiteral("inpaint_task_start"), {});
  cancel_requested_ = false;
  exporting_ = true;
  const int total = int(ids.size());
  if (services_.showLoading) services_.showLoading(QStringLiteral("已导出"), total);
  emit changed();
  RunningExportScope running(QStringLiteral("穿帮修复导出"), total, [self] {
    if (self) self->cancel_requested_ = true;
  });
  int successes = 0;
  QList<ToolFileFailure> failed;
  try {
    if (!QDir().mkpath(exportDir)) throw FileSystemError(QStringLiteral("无法创建文件夹: ") + exportDir);
    if (services_.setProgress) services_.setProgress(0, total);
    QSet<QString> used;
    int done = 0;
    for (qint64 id : ids) {
      if (!self || cancel_requested_) break;
      const IpImageEditState* m = imageById(id);
      if (!m) continue;
      const QString path = m->path;
      const QString output = QDir(exportDir).filePath(ipExportFileName(id, path, used));
      QString why;
      const bool sized = co_await ensureDimensionsFor(id, &why);
      if (!self) co_return;
      m = imageById(id);
      if (!sized || !m) {
        failed << toolFileFailure(path, why);
      } else if (cancel_requested_) {
        break;
      } else {
        try {
          QFuture<QString> write = services_.inpaint->inpaintImage(path, output, engineStrokesFor(*m));
          co_await write;
          ++successes;
        } catch (const std::exception&) {
          const QString error = formatUserFailure(QStringLiteral("处理失败"), std::current_exception());
          qDebug().noquote() << QStringLiteral("保存失败: ") + path + QStringLiteral(", 错误: ") + error;
          failed << toolFileFailure(path, error);
        }
        if (!self) co_return;
      }
      ++done;
      running.progress(done);
      if (services_.setProgress) services_.setProgress(done, total);
    }
    if (!self || cancel_requested_) {
      if (services_.releaseLoading) services_.releaseLoading();
      if (self) {
        exporting_ = false;
        emit changed();
      }
      co_return;
    }
    if (services_.track) {
      services_.track(QStringLiteral("inpaint_task_finish"), {.result = 1, .durationMs = clock.elapsed()});
    }
    if (failed.isEmpty()) {
      notify(IpNoticeLevel::success, QStringLiteral("成功"), QStringLiteral("保存完成：成功处理 %1 张图片").arg(successes));
    } else {
      notifyFailures(QStringLiteral("完成"),
                     QStringLiteral("保存完成：成功 %1 张，失败 %2 张").arg(successes).arg(failed.size()), failed);
    }
    if (services_.openFolder) services_.openFolder(exportDir);
  } catch (const std::exception& e) {
    const QString text = formatUserError(e);
    if (services_.track) {
      services_.track(QStringLiteral("inpaint_task_finish"),
                      {.result = 0, .durationMs = clock.elapsed(), .errorMsg = text.left(200)});
    }
    if (self) notify(IpNoticeLevel::error, QStringLiteral("错误"), QStringLiteral("保存失败: ") + text);
  }
  if (services_.releaseLoading) services_.releaseLoading();
  if (!self) co_return;
  exporting_ = false;
  emit changed();
}

}  // namespace zv

#include "moc_ip_project_detail_controller.cpp"
