// The batch export of a matting project: every photo at full resolution
// with its own background, edge, placement and crop, one file each.
#include "controller/portrait_matting/pm_project_detail_controller.h"
#include "controller/portrait_matting/pm_overlay_hold.h"
#include "controller/tools/tool_run_events.h"

#include "service/errors/error_format.h"
#include "service/export/running_exports.h"
#include "service/native/portrait_matting_service.h"
#include "service/portrait_matting/pm_background_presets.h"
#include "utils/data_errors.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>

#include <utility>

namespace zv {

// Picks the format by the background: without a colour the cut-out stays transparent and needs
// PNG, with one it becomes JPEG. A source name whose suffix already fits is kept whole, so on a
// colour IMG_1.JPG stays IMG_1.JPG, while IMG_1.png becomes IMG_1.jpg.
QString pmOutputFileName(const PmImage& image, const PortraitMattingBackgroundPreset& preset, QSet<QString>& used) {
  const QFileInfo source(image.path);
  const QString name = source.fileName();
  const QString stem = source.completeBaseName();
  const QString ext = source.suffix().toLower();
  QString out;
  if (!portraitMattingPresetHasColor(preset)) {
    out = ext == QLatin1String("png") ? name : stem + QStringLiteral(".png");
  } else {
    out = ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") ? name : stem + QStringLiteral(".jpg");
  }
  // Photos from different folders, or a.png and a.jpg side by side, can arrive at one name. The
  // later one takes its id in front: with id 7, a second a.jpg becomes 7_a.jpg.
  if (used.contains(out)) out = QString::number(image.id) + QLatin1Char('_') + out;
  used.insert(out);
  return out;
}

QFuture<void> PmProjectDetailController::startExport(QString outputFolder) { return runExport(std::move(outputFolder)); }


// Frees the page at once; the export coroutine is not interrupted. It finishes the photo in hand
// and sees the flag before it starts the next.
void PmProjectDetailController::cancelTask() {
  if (task_status_ != kRunning) return;
  cancel_requested_ = true;
  // The member is emptied before the call, so cancelling again cannot run the same releaser twice.
  if (release_batch_overlay_) std::exchange(release_batch_overlay_, {})();
  task_status_ = kIdle;
  emit changed();
}

// The folder is taken by value because the coroutine outlives the call that started it. After a
// co_await the controller may be gone, which is what `self` is tested for.
AsyncTask<void> PmProjectDetailController::runExport(QString outputFolder) {
  QPointer<PmProjectDetailController> self(this);
  if (images_.isEmpty() || task_status_ == kRunning) co_return;
  cancel_requested_ = false;
  co_await checkModels();
  if (!self) co_return;
  // Tested before the status turns to running, so a refusal here leaves the page's state as it
  // was.
  if (!models_ready_) {
    notify(PmNoticeLevel::warning, QStringLiteral("提示"), QStringLiteral("请先下载人像抠图模型"));
    co_return;
  }
  const auto track = [this](const QString& event, const TrackOptions& options) {
    if (services_.track) services_.track(event, options);
  };
  QElapsedTimer batchClock;
  batchClock.start();
  track(QStringLiteral("portrait_matting_task_start"), {});
  task_status_ = kRunning;
  emit changed();
  const int total = int(images_.size());
  if (services_.showLoading) services_.showLoading(QStringLiteral("已导出"), total);
  const PmOverlayHold overlay(services_.releaseLoading ? services_.releaseLoading : std::function<void()>());
  // Lets cancelTask() take the overlay down right away, while this coroutine is still waiting for
  // a photo to be written.
  release_batch_overlay_ = overlay.releaser();
  const auto releaseOverlay = [&overlay] { overlay.releaseNow(); };
  if (services_.setProgress) services_.setProgress(0, total);
  // Quitting stops the batch after the photo being written.
  auto stopForQuit = std::make_shared<bool>(false);
  // The callback holds only the shared flag, so it needs neither the controller nor this
  // coroutine's frame to be alive when it is called.
  const RunningExportScope running(QStringLiteral("人像抠图导出"), total, [stopForQuit] { *stopForQuit = true; });
  // `self` must be tested first: the member after it can be read only while the controller exists.
  const auto cancelled = [this, &self, stopForQuit] { return !self || cancel_requested_ || *stopForQuit; };

  int done = 0, successes = 0, outOfMemory = 0, others = 0;
  QList<ToolFileFailure> failed;
  qint64 successMs = 0;
  try {
    QElapsedTimer loadClock;
    loadClock.start();
    QFuture<void> load = services_.ensureModelLoaded();
    co_await load;
    qInfo().noquote() << QStringLiteral("[PortraitMatting] 批量 ensureModelLoaded: %1ms").arg(loadClock.elapsed());
    // Loading the model can take long enough for a cancel to arrive; nothing has been written yet,
    // and not even the folder is made.
    if (cancelled()) {
      if (self) releaseOverlay();
      co_return;
    }
    // This goes to the outer catch and ends the whole batch, whereas an error inside the loop
    // costs one photo.
    if (!QDir().mkpath(outputFolder)) throw FileSystemError(QStringLiteral("无法创建文件夹: ") + outputFolder);
    qInfo().noquote() << QStringLiteral("[PortraitMatting] 批量导出开始: total=%1 (按张独立背景/边缘)").arg(total);
    QSet<QString> used;
    // The size is read again on each turn, since `images_` belongs to the page and can change
    // while a photo is awaited.
    for (int i = 0; self && i < images_.size() && !cancelled(); ++i) {
      // A copy, not a reference: the path is still needed after the awaits and in the catch below.
      const PmImage photo = images_[i];
      const PortraitMattingBackgroundPreset& preset = presetOf(photo);
      const QString output = QDir(outputFolder).filePath(pmOutputFileName(photo, preset, used));
      // Counted before the work, so the progress also moves on for a photo that fails.
      ++done;
      QElapsedTimer photoClock;
      photoClock.start();
      try {
        QFuture<QSize> sizing = services_.imageSize(photo.path);
        const QSize full = co_await sizing;
        if (!self) co_return;
        // Caught just below, so an unreadable photo is listed as failed and the batch goes on.
        if (full.width() <= 0 || full.height() <= 0) throw StateError(QStringLiteral("无法读取图片尺寸"));
        // The layout and crop are worked out for the full-size pixels, not for the preview the
        // page shows.
        const PmLayoutMattingCallParams params = layoutMattingCallParams(photo, QSizeF(full));
        QFuture<QString> write = services_.exportImage(photo.path, output, params.edgeAdjust, params.subject,
                                                       params.crop, params.background);
        co_await write;
        if (!self) co_return;
        // Only successful photos add their time, which keeps quick failures from pulling the
        // average down.
        successMs += photoClock.elapsed();
        ++successes;
        qInfo().noquote() << QStringLiteral("[PortraitMatting] 导出 [%1/%2] %3: %4ms")
                                 .arg(done)
                                 .arg(total)
                                 .arg(QFileInfo(photo.path).fileName())
                                 .arg(photoClock.elapsed());
      } catch (const std::exception& e) {
        // Memory failures are counted apart because the closing summary takes them as a number of
        // their own.
        if (PortraitMattingService::isOutOfMemoryFailure(e)) {
          ++outOfMemory;
          failed << ToolFileFailure{photo.path, QStringLiteral("可用内存不足")};
        } else {
          ++others;
          failed << toolFileFailure(photo.path, formatUserFailure(QStringLiteral("处理失败"), std::current_exception()));
        }
        qWarning().noquote() << QStringLiteral("处理图片失败: ") + photo.path + QStringLiteral(", 错误: ") + errorText(e);
      }
      if (self && services_.setProgress) services_.setProgress(done, total);
    }
    // A stopped batch ends without a summary, a finish event or opening the folder.
    if (cancelled()) {
      if (self) releaseOverlay();
      co_return;
    }
    const qint64 totalMs = batchClock.elapsed();
    // Integer division rounded to nearest by adding half the divisor: 3 photos in 500 ms give (500
    // + 1) / 3 = 167, where plain division gives 166. Without a success it is 0, not a division by
    // zero.
    const qint64 average = successes > 0 ? (successMs + successes / 2) / successes : 0;
    qInfo().noquote() << QStringLiteral("[PortraitMatting] 批量导出完成: 成功=%1 失败=%2 总耗时=%3ms 平均=%4ms/张")
                             .arg(successes)
                             .arg(outOfMemory + others)
                             .arg(totalMs)
                             .arg(average);
    task_status_ = kFinished;
    emit changed();
    TrackOptions finished;
    finished.result = 1;
    finished.durationMs = totalMs;
    track(QStringLiteral("portrait_matting_task_finish"), finished);
    const QString summary = PortraitMattingService::buildBatchInfoBarMessage(outOfMemory, others, successes);
    if (outOfMemory + others == 0) {
      notify(PmNoticeLevel::success, QStringLiteral("成功"), summary);
    } else {
      notifyFailures(QStringLiteral("完成"), summary, failed);
    }
    // Partial success is enough to open the folder; with every photo failed there is nothing to
    // show.
    if (successes > 0 && services_.openFolder) services_.openFolder(outputFolder);
    releaseOverlay();
  } catch (const std::exception& e) {
    const QString text = formatUserError(e);
    TrackOptions failed;
    failed.result = 0;
    failed.durationMs = batchClock.elapsed();
    failed.errorMsg = text.left(200);
    track(QStringLiteral("portrait_matting_task_finish"), failed);
    if (self) {
      notify(PmNoticeLevel::error, QStringLiteral("错误"), QStringLiteral("抠图失败: ") + text);
      task_status_ = kIdle;
      emit changed();
    }
    releaseOverlay();
  }
}

}  // namespace zv
