/*
 * Copies one photo's adjustments onto the sidecars of others and renders strip thumbnails anew
 * from the sidecars, one photo at a time. Both runs are coroutines holding the shared core, so
 * they go on after the page closed and then skip its callback and notices. The thumbnails are
 * rendered from what the sidecars hold, so the sync starts them only after its last save. A
 * failure stays with its photo: it is logged and the loop goes on.
 */
#include "controller/portrait_retouch/pr_retouch_flows_core.h"
#include "service/errors/error_format.h"
#include "data/portrait_retouch/xmp_util.h"
#include "utils/event_bus.h"
#include "utils/exception_text.h"

#include <QDebug>
#include <QDir>
#include <QFile>

namespace zv {

namespace {

// The arguments are taken by value because the coroutine outlives the call that started it.
AsyncTask<void> runSync(std::shared_ptr<PrRetouchFlows::Core> core, PrAdjustState source, QList<PrPhotoRef> targets,
                        PrSyncSettings settings,
                        std::function<void(qint64 id, const PrAdjustState& merged)> onTargetSynced) {
  if (targets.isEmpty()) co_return;
  core->setSyncing(true);
  int failed = 0;
  QString firstError;
  for (const PrPhotoRef& target : targets) {
    std::exception_ptr failure;
    try {
      // Loaded first so that groups switched off in `settings` keep the target's own values.
      const PrAdjustState stored = co_await core->services.sidecars->load(core->projectPath, target.id);
      const PrAdjustState merged = prMergeSyncState(source, stored, settings);
      co_await core->services.sidecars->save(core->projectPath, target.id, merged);
      // Reached only after the save, so the page never shows a state that is not on disk.
      if (core->open && onTargetSynced) onTargetSynced(target.id, merged);
    } catch (...) {
      failure = std::current_exception();
    }
    // A photo whose sidecar cannot be written keeps its old state; the
    // others are still synced and the run always ends unbusy.
    if (failure) {
      ++failed;
      // The notice carries the first error only; the log has them all.
      if (firstError.isEmpty()) firstError = formatUserError(failure);
      qDebug().noquote() << QStringLiteral("同步参数失败: ") + target.path + QStringLiteral(", 错误: ") +
                                exceptionText(failure);
    }
  }
  if (core->open) {
    core->setSyncing(false);
    const int n = int(targets.size());
    if (failed == 0) {
      core->notify(PrNoticeLevel::success, {}, QStringLiteral("已同步 %1 张照片的参数").arg(n));
    } else {
      PrNotice outcome{PrNoticeLevel::warning,
                       QStringLiteral("已同步 %1 张照片的参数，失败 %2 张").arg(n - failed).arg(failed), firstError};
      outcome.stays = true;
      core->notify(outcome);
    }
  }
  // Not awaited. Failed targets are included and rendered from their old sidecars.
  prRegenerateThumbnails(core, targets);
}

void removeIfPresent(const QString& path) {
  if (QFile::exists(path) && !QFile::remove(path)) {
    qDebug().noquote() << QStringLiteral("删除缓存失败: ") + path;
  }
}

}  // namespace

AsyncTask<void> prRegenerateThumbnails(std::shared_ptr<PrRetouchFlows::Core> core, QList<PrPhotoRef> photos) {
  // An empty path would make QDir stand for the working directory.
  if (core->cacheDir().isEmpty()) {
    qDebug().noquote() << QStringLiteral("缩略图生成失败: 项目没有文件夹");
    co_return;
  }
  std::exception_ptr prepareFailure;
  try {
    co_await prPrepareExportMemory(core);
  } catch (...) {
    prepareFailure = std::current_exception();
  }
  if (prepareFailure) {
    qDebug().noquote() << QStringLiteral("缩略图生成失败: ") + exceptionText(prepareFailure);
  }
  const QDir cache(core->cacheDir());
  QDir().mkpath(cache.path());
  QSet<qint64> ids;
  for (const PrPhotoRef& p : photos) ids.insert(p.id);
  // All photos are marked before the first render; each mark is cleared in turn.
  core->setRegenerating(ids);

  for (const PrPhotoRef& photo : photos) {
    const QString id = QString::number(photo.id);
    const QString full = cache.filePath(id + QStringLiteral("_thumb_full.jpg"));
    std::exception_ptr failure;
    // The sidecar read and the cache clean-up are guarded too, so a photo
    // never stays marked busy.
    try {
      const PrAdjustState state = co_await core->services.sidecars->load(core->projectPath, photo.id);
      // Removed before the render, so outdated previews go even when it fails.
      removeIfPresent(cache.filePath(id + QStringLiteral("_preview_full.jpg")));
      removeIfPresent(cache.filePath(id + QStringLiteral("_preview_realtime.jpg")));
      co_await prRenderToFile(core->services, photo.path, full, state, 85, 300);
      // Without colour adjustments an existing realtime thumbnail is left alone.
      if (!state.isColorAdjustModulesDefault() && QFile::exists(full)) {
        const QString realtime = cache.filePath(id + QStringLiteral("_thumb_realtime.jpg"));
        // QFile::copy() does not overwrite, so the old file has to go first.
        QFile::remove(realtime);
        if (!QFile::copy(full, realtime)) throw std::runtime_error("无法复制缩略图");
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      qDebug().noquote() << QStringLiteral("缩略图生成失败: ") + photo.path + QStringLiteral(", 错误: ") +
                                exceptionText(failure);
    }
    if (core->open) {
      QSet<qint64> left = core->regenerating;
      left.remove(photo.id);
      core->setRegenerating(left);
    }
    // Sent after a failure and after the page closed too.
    bus().emitEvent(QString::fromLatin1(events::kPrThumbnailUpdated), std::any(photo.id));
  }
}

QFuture<void> PrRetouchFlows::syncParamsToSelected(
    PrAdjustState source, QList<PrPhotoRef> targets, PrSyncSettings settings,
    std::function<void(qint64 id, const PrAdjustState& merged)> onTargetSynced) {
  return runSync(core_, std::move(source), std::move(targets), std::move(settings), std::move(onTargetSynced));
}

}  // namespace zv
