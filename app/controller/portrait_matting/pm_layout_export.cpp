// ID-photo sheets: the photos that qualify, the preview tile of the layout
// dialog and the export of one 300-DPI sheet per photo.
#include "controller/portrait_matting/pm_overlay_hold.h"
#include "controller/portrait_matting/pm_project_detail_controller.h"

#include "data/portrait_matting/pm_edit_store.h"
#include "data/portrait_matting/pm_image_repository.h"
#include "service/errors/error_format.h"
#include "service/native/portrait_matting_service.h"
#include "utils/data_errors.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QTimer>

namespace zv {

namespace {

// Roughly one frame at 60 Hz, enough for the progress to be painted between two sheets.
constexpr int kPmSheetRepaintMs = 16;

// A future that finishes after `ms`, so a coroutine can wait without blocking the event loop. The
// timer's lambda shares ownership of the promise, which keeps it alive after this function
// returns; it fires through the application object's thread and needs its event loop running.
QFuture<void> pmSheetPause(int ms) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QTimer::singleShot(ms, QCoreApplication::instance(), [promise] { promise->finish(); });
  return promise->future();
}

// "<stem>_拼版.jpg", or "<id>_<stem>_拼版.jpg" once that name is taken.
QString pmSheetFileName(const PmImage& image, QSet<QString>& used) {
  // Only the last suffix is dropped, so a.b.jpg gives a.b_拼版.jpg, and a.jpg and a.png both ask for
  // a_拼版.jpg.
  const QString stem = QFileInfo(image.path).completeBaseName();
  QString name = stem + QStringLiteral("_拼版.jpg");
  if (used.contains(name)) name = QString::number(image.id) + QLatin1Char('_') + name;
  used.insert(name);
  return name;
}

}  // namespace

// Uses the same test as runLayoutExport(): crop switched on and a size that resolves. The size may
// be a fallback and not the one stored in the photo.
QList<IdPhotoLayoutPreviewItem> PmProjectDetailController::layoutExportableItems() const {
  QList<IdPhotoLayoutPreviewItem> items;
  for (const PmImage& image : images_) {
    if (!image.idPhotoCropEnabled) continue;
    const std::optional<IdPhotoSpec> spec = resolvedIdPhotoSpec(image);
    if (spec && spec->selectable()) items << IdPhotoLayoutPreviewItem{image.id, image.path, *spec};
  }
  return items;
}

QFuture<bool> PmProjectDetailController::prepareLayoutExport() { return runPrepareLayoutExport(); }

// Answers whether the layout dialog may open. An empty project or a running export gives a silent
// false; missing models or no qualifying photo give false with a notice.
AsyncTask<bool> PmProjectDetailController::runPrepareLayoutExport() {
  QPointer<PmProjectDetailController> self(this);
  if (images_.isEmpty() || task_status_ == kRunning || layout_exporting_) co_return false;
  co_await checkModels();
  if (!self) co_return false;
  if (!models_ready_) {
    notify(PmNoticeLevel::warning, QStringLiteral("提示"), QStringLiteral("请先下载人像抠图模型"));
    co_return false;
  }
  if (layoutExportableItems().isEmpty()) {
    notify(PmNoticeLevel::warning, QStringLiteral("没有可拼版导出的照片，请开启证件照裁切并选择规格"));
    co_return false;
  }
  co_return true;
}

// Tries the cheapest source first: the preview in memory, then the one on disk, then a new run of
// the engine. Null means the photo or the page is gone or the reply did not decode; an engine
// error is thrown to the caller.
AsyncTask<std::shared_ptr<PmCachedPreview>> PmProjectDetailController::fetchPreviewFor(qint64 imageId) {
  QPointer<PmProjectDetailController> self(this);
  const PmImage* photo = imageById(imageId);
  if (!photo) co_return nullptr;
  // Both caches are skipped for a photo whose preview is not valid, as they may hold a cut-out
  // made with another edge value.
  if (photo->previewValid()) {
    if (LruSlot* hit = lru_.get(imageId)) co_return hit->preview;
    QFuture<std::optional<PmPreviewCache>> read = PmEditStore::loadPreviewCache(project_.path, imageId);
    const std::optional<PmPreviewCache> disk = co_await read;
    if (!self) co_return nullptr;
    if (disk) {
      QFuture<std::shared_ptr<PmCachedPreview>> decode =
          pmDecodePreviewRgba(disk->width, disk->height, disk->rgba, ratio_);
      std::shared_ptr<PmCachedPreview> preview = co_await decode;
      // A cache file that does not decode is no error; the engine run below replaces it.
      if (preview) co_return preview;
    }
  }
  photo = imageById(imageId);
  if (!self || !photo) co_return nullptr;
  // Copied before the awaits, because the photo may change or disappear meanwhile; the edge is
  // also compared again afterwards.
  const QString path = photo->path;
  const double edge = photo->edgeAdjust;
  QFuture<void> load = services_.ensureModelLoaded();
  co_await load;
  if (!self) co_return nullptr;
  QFuture<QByteArray> run = services_.preview(path, edge);
  const QByteArray reply = co_await run;
  if (!self) co_return nullptr;
  QFuture<std::shared_ptr<PmCachedPreview>> decode = pmDecodePreviewReply(reply, ratio_);
  std::shared_ptr<PmCachedPreview> preview = co_await decode;
  if (!self || !preview) co_return nullptr;
  // Stored only if the edge is still the one this preview was made with. If the user moved it from
  // 0 to 2 during the run, the result is still returned, but it is not recorded as the preview for
  // 2.
  if (PmImage* target = imageById(imageId); target && target->edgeAdjust == edge) {
    PmEditStore::savePreviewCache(project_.path, imageId, preview->width, preview->height, preview->rgba);
    target->hasPreview = true;
    target->previewEdgeAdjust = edge;
    images_repo_->updatePreviewCacheState(imageId, true, edge);
  }
  co_return preview;
}

QFuture<QByteArray> PmProjectDetailController::renderIdPhotoTileJpegForLayout(qint64 imageId, IdPhotoSpec spec) {
  return runRenderTile(imageId, std::move(spec));
}

AsyncTask<QByteArray> PmProjectDetailController::runRenderTile(qint64 imageId, IdPhotoSpec spec) {
  QPointer<PmProjectDetailController> self(this);
  QElapsedTimer clock;
  clock.start();
  // Guards the dereferenced pixel sizes further down. An empty byte array is the answer for "no
  // tile" throughout.
  if (!spec.selectable()) co_return QByteArray();
  QFuture<std::shared_ptr<PmCachedPreview>> fetch = fetchPreviewFor(imageId);
  const std::shared_ptr<PmCachedPreview> preview = co_await fetch;
  // Looked up after the await, never before it: the pointer goes into `images_`.
  const PmImage* photo = self ? imageById(imageId) : nullptr;
  if (!preview || !photo) {
    qInfo().noquote() << QStringLiteral("[PortraitMatting] 拼版预览瓦片: 无可用抠图缓存");
    co_return QByteArray();
  }
  // The preview's pixel size is what gets rendered, while its logical size is what the layout
  // relates to; the two may differ by the screen's pixel ratio.
  const PmLayoutMattingCallParams params =
      layoutMattingCallParams(*photo, QSizeF(preview->width, preview->height), preview->logicalSize);
  QFuture<QByteArray> render =
      services_.renderTile(preview->rgba, quint32(preview->width), quint32(preview->height), params.subject,
                           params.crop, params.background, quint32(*spec.widthPx), quint32(*spec.heightPx));
  const QByteArray jpeg = co_await render;
  qInfo().noquote() << QStringLiteral("[PortraitMatting] 拼版预览瓦片(缓存): %1ms").arg(clock.elapsed());
  co_return jpeg;
}

QFuture<void> PmProjectDetailController::exportAllLayoutSheets(IdPhotoLayoutSettings settings, QString pickedFolder) {
  return runLayoutExport(std::move(settings), std::move(pickedFolder));
}

// Writes one sheet per qualifying photo, one after another. A photo that fails or does not fit is
// counted and passed over; only an unusable folder or a model that does not load ends the run
// early.
AsyncTask<void> PmProjectDetailController::runLayoutExport(IdPhotoLayoutSettings settings, QString pickedFolder) {
  QPointer<PmProjectDetailController> self(this);
  if (layout_exporting_ || task_status_ == kRunning || pickedFolder.isEmpty()) co_return;
  layout_exporting_ = true;
  emit changed();
  // Cleared on every way out, the page's buttons with it.
  struct ExportingFlag {
    // A guarded pointer, because the coroutine may end after the controller is destroyed; the
    // destructor then does nothing.
    QPointer<PmProjectDetailController> owner;
    ~ExportingFlag() {
      if (owner) {
        owner->layout_exporting_ = false;
        emit owner->changed();
      }
    }
  } const flag{self};

  const IdPhotoPrintPaper paper = idPhotoPrintPaperById(settings.paperId);
  // Photos are copied with their resolved size, so edits or removals on the page during the export
  // do not disturb the loop.
  struct Eligible {
    PmImage image;
    IdPhotoSpec spec;
  };
  QList<Eligible> eligible;
  int skipped = 0;
  for (const PmImage& image : images_) {
    // Photos left out are counted here only to be named in the closing notice; they take no part
    // in the progress total.
    const std::optional<IdPhotoSpec> spec = image.idPhotoCropEnabled ? resolvedIdPhotoSpec(image) : std::nullopt;
    if (spec && spec->selectable()) {
      eligible << Eligible{image, *spec};
    } else {
      ++skipped;
    }
  }
  if (eligible.isEmpty()) {
    notify(PmNoticeLevel::warning, QStringLiteral("没有可拼版导出的照片，请开启证件照裁切并选择规格"));
    co_return;
  }
  // The sheets go into a subfolder of the picked folder, which is also the one opened at the end.
  const QString folder = QDir(pickedFolder).filePath(QStringLiteral("证件照拼版"));
  if (!QDir().mkpath(folder)) {
    notify(PmNoticeLevel::error, QStringLiteral("导出失败"), QStringLiteral("无法创建文件夹: ") + folder);
    co_return;
  }
  const int total = int(eligible.size());
  if (services_.showLoading) services_.showLoading(QStringLiteral("拼版导出"), total);
  const PmOverlayHold overlay(services_.releaseLoading ? services_.releaseLoading : std::function<void()>());
  try {
    // Loaded once before the loop, so a model failure gives one error and not one for each photo.
    QFuture<void> load = services_.ensureModelLoaded();
    co_await load;
  } catch (const std::exception& e) {
    if (self) notify(PmNoticeLevel::error, QStringLiteral("导出失败"), formatUserError(e));
    co_return;
  }
  if (!self) co_return;
  if (services_.setProgress) services_.setProgress(0, total);
  QSet<QString> used;
  int success = 0, invalid = 0, outOfMemory = 0, failed = 0;
  for (int i = 0; i < total; ++i) {
    const Eligible& item = eligible[i];
    try {
      QFuture<QSize> sizing = services_.imageSize(item.image.path);
      const QSize full = co_await sizing;
      if (!self) co_return;
      if (full.width() <= 0 || full.height() <= 0) throw StateError(QStringLiteral("无法读取图片尺寸"));
      // Worked out for the full-size image; with no content size passed, the known preview size is
      // used for the layout, as in the batch export.
      const PmLayoutMattingCallParams params = layoutMattingCallParams(item.image, QSizeF(full));
      // The layout is fitted per photo, since different photo sizes fit the same paper in
      // different numbers.
      const IdPhotoLayoutGeometry g =
          computeIdPhotoLayoutGeometry(paper, settings.withAutoLayoutFor(item.spec, paper), item.spec);
      // A photo size that does not fit the paper is no exception. It is counted on its own and
      // takes no file name, so it cannot push a later photo to a prefixed one.
      if (!g.isFeasible()) {
        qInfo().noquote() << QStringLiteral("[PortraitMatting] 拼版跳过（布局无效）: ") + item.image.path;
        ++invalid;
      } else {
        const QString output = QDir(folder).filePath(pmSheetFileName(item.image, used));
        MattingSheetArgs sheet;
        sheet.paperWidth = quint32(g.paperWidthPx);
        sheet.paperHeight = quint32(g.paperHeightPx);
        sheet.targetWidth = quint32(g.photoWidthPx);
        sheet.targetHeight = quint32(g.photoHeightPx);
        sheet.photoRotated = g.photoRotated;
        // The two lists run in parallel: entry i of each together gives the corner of tile i, so
        // both must be filled in the same order.
        for (const QPoint& o : g.origins) {
          sheet.tileXs << o.x();
          sheet.tileYs << o.y();
        }
        sheet.cropLines = settings.cropLines;
        QFuture<QString> write = services_.layoutExport(item.image.path, output, params.edgeAdjust, params.subject,
                                                        params.crop, params.background, sheet);
        co_await write;
        if (!self) co_return;
        ++success;
      }
    } catch (const std::exception& e) {
      // The photo's name remains in `used` after a failure, so a later photo with the same stem
      // still gets its id in front.
      if (PortraitMattingService::isOutOfMemoryFailure(e)) {
        ++outOfMemory;
      } else {
        ++failed;
      }
      qWarning().noquote() << QStringLiteral("[PortraitMatting] 拼版导出失败: ") + item.image.path + QStringLiteral(", ") +
                                  errorText(e);
    }
    if (!self) co_return;
    // Also reached after a failed or skipped sheet, so the count always ends at `total`.
    if (services_.setProgress) services_.setProgress(i + 1, total);
    // Gives the event loop a turn to repaint the overlay before the next sheet starts.
    co_await pmSheetPause(kPmSheetRepaintMs);
    if (!self) co_return;
  }
  QStringList parts;
  if (success > 0) {
    parts << QStringLiteral("成功导出 %1 张拼版").arg(success);
    if (skipped) parts << QStringLiteral("跳过 %1 张（未开启裁切或无规格）").arg(skipped);
    if (invalid) parts << QStringLiteral("%1 张布局无效").arg(invalid);
    if (outOfMemory) parts << QStringLiteral("%1 张内存不足").arg(outOfMemory);
    if (failed) parts << QStringLiteral("%1 张失败").arg(failed);
    // Photos without a crop or size do not spoil the result: 4 sheets with 2 skipped is a success,
    // 4 sheets with 1 not fitting is a warning.
    const bool clean = invalid + outOfMemory + failed == 0;
    notify(clean ? PmNoticeLevel::success : PmNoticeLevel::warning, QStringLiteral("拼版导出完成"),
           parts.join(QStringLiteral("，")), true);
    if (services_.openFolder) services_.openFolder(folder);
  } else {
    // With no sheet written the notice is an error, gives the reasons that were counted, and no
    // folder is opened.
    parts << QStringLiteral("没有成功导出的拼版文件");
    if (invalid) parts << QStringLiteral("%1 张规格与相纸/间距不匹配").arg(invalid);
    if (outOfMemory) parts << QStringLiteral("%1 张内存不足").arg(outOfMemory);
    if (failed) parts << QStringLiteral("%1 张导出失败").arg(failed);
    notify(PmNoticeLevel::error, QStringLiteral("导出失败"), parts.join(QStringLiteral("，")), true);
  }
}

}  // namespace zv
