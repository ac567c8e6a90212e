/*
 * Holds fused pixels in memory under a byte budget while coroutines compose them, write them as
 * JPEG and load them back. The state sits in one shared Data that the save, regenerate and reload
 * tasks each keep, so a task still suspended when the owner goes finds alive false and stops.
 * Per-photo counters are read again after awaits, and a task whose number is no longer current
 * drops its result. A regeneration goes from timeline to image to composition, then holds the
 * pixels, raises the epoch, notifies and hands the same bytes to the save.
 */
#include "controller/optimal_group_photo/ogp_fused_preview_state.h"

#include "controller/common/later_loop_turn.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "service/model/async_task.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "utils/data_errors.h"

namespace zv::ogp {

namespace {

// Unmapping 24 to 96 MB takes milliseconds, so the last reference to pixels
// let go goes on a worker; a screen still showing them keeps its own.
void releaseFusedPixelsOffThread(QByteArray pixels) {
  // An array that shares its buffer is not detached: letting this copy go frees nothing, so no
  // worker is needed.
  if (!pixels.isDetached()) return;
  QThreadPool::globalInstance()->start([pixels = std::move(pixels)]() mutable { pixels = QByteArray(); });
}

}  // namespace

struct OgpFusedPreviewState::Data {
  OgpFusedPreviewHost host;
  bool alive = true;
  QHash<qint64, QByteArray> rgba;
  QList<qint64> recency;  // least recently used first
  // Equals the summed sizes in rgba; hold and drop must change both together.
  qint64 heldBytes = 0;
  QHash<qint64, int> epochs;
  // Number of the latest save scheduled per photo. Dropping the pixels leaves it in place, so a
  // running save can still tell whether it was overtaken.
  QHash<qint64, int> saveSeq;
  // A finished future stays here until the photo's next save replaces it, so readers must ask
  // isFinished and not just whether an entry exists.
  QHash<qint64, QFuture<void>> jpegWrites;
  QHash<qint64, int> hydrateSeq;
  QHash<qint64, int> regenerateSeq;

  void notify() const {
    if (host.notify) host.notify();
  }
  void bump(qint64 id) { epochs[id] = epochs.value(id) + 1; }
  void touch(qint64 id) {
    recency.removeOne(id);
    recency.push_back(id);
  }
  // Returns early when nothing is held, so heldBytes is not lowered twice for one photo.
  void drop(qint64 id) {
    if (!rgba.contains(id)) return;
    QByteArray pixels = rgba.take(id);
    heldBytes -= pixels.size();
    recency.removeOne(id);
    releaseFusedPixelsOffThread(std::move(pixels));
  }
  // Replaces the photo's pixels, then evicts from the least recently used end. With a budget of
  // 100 and previews of 40 bytes, the third makes 120, so the oldest goes and 80 remain.
  void hold(qint64 id, QByteArray pixels) {
    drop(id);
    heldBytes += pixels.size();
    rgba.insert(id, std::move(pixels));
    touch(id);
    // The index moves only past entries that must stay; a drop shortens recency, so the same index
    // then names the next candidate. The loop may end above the budget when what is left is the
    // new photo and photos being saved.
    for (int i = 0; heldBytes > host.heldBudgetBytes && i < recency.size();) {
      const qint64 oldest = recency.at(i);
      const auto write = jpegWrites.constFind(oldest);
      const bool saving = write != jpegWrites.constEnd() && !write->isFinished();
      // Sparing the photo just stored lets a preview larger than the whole budget still be shown.
      if (oldest == id || saving) {
        ++i;
        continue;
      }
      drop(oldest);
    }
  }
};

namespace {

using FusedData = OgpFusedPreviewState::Data;

QFuture<void> ensureParentDirOf(const QString& path) {
  return QtConcurrent::run([path] {
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) throw FileSystemError(QStringLiteral("无法创建文件夹：") + dir);
  });
}

// A file that is not there counts as removed, so clearing the same photo twice succeeds.
AsyncTask<void> removeFusedFile(QString path) {
  QFuture<void> removing = QtConcurrent::run([path] {
    if (QFile::exists(path) && !QFile::remove(path)) {
      throw FileSystemError(QStringLiteral("无法删除融合预览：") + path);
    }
  });
  co_await removing;
}

AsyncTask<void> saveTask(std::shared_ptr<FusedData> d, qint64 id, int gen, QByteArray rgba, QString path) {
  QFuture<void> preparing = ensureParentDirOf(path);
  // Saves scheduled within one turn coalesce into the last: a folder that
  // is already there is made so fast that the first would otherwise go on
  // before the later one is scheduled.
  QFuture<void> turn = laterLoopTurn();
  co_await turn;
  co_await preparing;
  // Two saves scheduled in one turn carry numbers 1 and 2; the first resumes here, reads 2 and
  // returns without writing.
  if (!d->alive || d->saveSeq.value(id) != gen) co_return;
  std::exception_ptr failure;
  try {
    QFuture<QString> writing = d->host.compose->engine()->savePreviewRgbaAsJpeg(path, rgba);
    co_await writing;
    // Checked again because a later save may have been scheduled during the write; that one raises
    // the epoch when it ends.
    if (!d->alive || d->saveSeq.value(id) != gen) co_return;
    d->bump(id);
    d->notify();
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  // The failure of an overtaken save is dropped silently, and a logged one does not reach whoever
  // waits on the future.
  if (failure && d->alive && d->saveSeq.value(id) == gen) {
    qWarning().noquote() << QStringLiteral("OGP 预览缓存写入失败(imageId=%1, path=%2): ").arg(id).arg(path) + errorText(failure);
  }
}

// The raw state pointer is used only after superseded() has found the owner alive, with no await
// in between.
AsyncTask<void> regenerateTask(std::shared_ptr<FusedData> d, OgpFusedPreviewState* state, qint64 id,
                               OgpProgressCallback onProgress) {
  const int gen = d->regenerateSeq.value(id) + 1;
  d->regenerateSeq.insert(id, gen);
  const auto superseded = [d, id, gen] { return !d->alive || d->regenerateSeq.value(id) != gen; };
  const QString fusedPath = ogpFusedPreviewPath(d->host.projectFolder, id);
  if (d->host.purgeLegacyPreview) d->host.purgeLegacyPreview(id);
  QFuture<QList<OgpFusionTimelineEntry>> timelineLoad = d->host.timelineFor(id);
  const QList<OgpFusionTimelineEntry> timeline = co_await timelineLoad;
  if (superseded()) co_return;
  if (timeline.isEmpty()) {
    // Removal comes before the held copy is dropped: if it throws, the pixels and the epoch stay
    // as they were.
    QFuture<void> removing = removeFusedFile(fusedPath);
    co_await removing;
    if (superseded()) co_return;
    d->drop(id);
    d->bump(id);
    if (d->host.refreshEditFlags) {
      QFuture<void> refreshing = d->host.refreshEditFlags(id);
      co_await refreshing;
    }
    // Tests alive alone, since the drop and the new epoch above have already happened and must be
    // shown even if a newer regeneration has begun.
    if (d->alive) d->notify();
    co_return;
  }
  QFuture<std::optional<OgpImageModel>> resolving = d->host.resolveImage(id);
  const std::optional<OgpImageModel> image = co_await resolving;
  if (!image) throw StateError(QStringLiteral("图片不存在"));
  if (superseded()) co_return;
  QFuture<std::optional<QByteArray>> composing = d->host.compose->composePreviewPacked(
      d->host.workBaseAbsPath(*image), d->host.buildReplaceOps, std::move(onProgress), d->host.projectFolder,
      timeline);
  const std::optional<QByteArray> rgba = co_await composing;
  // An older regeneration that ends after a newer one must not show or save
  // its picture over the newer one.
  if (superseded() || !rgba) co_return;
  // Copying a QByteArray shares its buffer, so the held pixels and the save below use the same
  // memory.
  d->hold(id, *rgba);
  d->bump(id);
  d->notify();
  // The returned future is not awaited: regenerate ends once the picture is shown, and
  // waitJpegWrite is the way to wait for the file.
  state->scheduleJpegSave(id, *rgba, fusedPath);
}

AsyncTask<void> hydrateTask(std::shared_ptr<FusedData> d, qint64 id) {
  if (d->rgba.contains(id)) co_return;
  const QString fusedPath = ogpFusedPreviewPath(d->host.projectFolder, id);
  QFuture<bool> checking = QtConcurrent::run([fusedPath] { return QFileInfo::exists(fusedPath); });
  const bool exists = co_await checking;
  if (!exists || !d->alive) co_return;
  QFuture<std::optional<OgpImageModel>> resolving = d->host.resolveImage(id);
  const std::optional<OgpImageModel> image = co_await resolving;
  if (!image || !d->alive) co_return;
  QFuture<OgpLogicalSize> sizing = d->host.logicalSizeForId(id);
  const OgpLogicalSize size = co_await sizing;
  if (!d->alive) co_return;
  const int gen = d->hydrateSeq.value(id) + 1;
  d->hydrateSeq.insert(id, gen);
  // Remembered so that a regeneration begun during the load is noticed even before it has pixels
  // to hold.
  const int regenerationAtStart = d->regenerateSeq.value(id);
  std::exception_ptr failure;
  try {
    QFuture<QByteArray> loading = d->host.compose->engine()->loadFusedPreviewJpegToPacked(
        QFileInfo(fusedPath).absoluteFilePath(), quint32(size.width), quint32(size.height));
    QByteArray rgba = co_await loading;
    // A regeneration that started meanwhile knows better than the file.
    if (!d->alive || d->hydrateSeq.value(id) != gen || d->rgba.contains(id) ||
        d->regenerateSeq.value(id) != regenerationAtStart) {
      co_return;
    }
    // The epoch is left alone here; notify by itself makes the screen read the pixels.
    d->hold(id, std::move(rgba));
    d->notify();
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure && d->alive && d->hydrateSeq.value(id) == gen) {
    qWarning().noquote() << QStringLiteral("OGP fused 预览灌入内存失败(imageId=%1): ").arg(id) + errorText(failure);
  }
}

}  // namespace

OgpFusedPreviewState::OgpFusedPreviewState(OgpFusedPreviewHost host) : d_(std::make_shared<Data>()) {
  d_->host = std::move(host);
}

OgpFusedPreviewState::~OgpFusedPreviewState() { d_->alive = false; }

QFuture<void> OgpFusedPreviewState::regenerate(qint64 imageId, OgpProgressCallback onProgress) {
  return regenerateTask(d_, this, imageId, std::move(onProgress));
}

QFuture<void> OgpFusedPreviewState::hydrateFromDisk(qint64 imageId) { return hydrateTask(d_, imageId); }

// Gives the save that is latest at the time of the call, or a finished future for a photo that has
// had none.
QFuture<void> OgpFusedPreviewState::waitJpegWrite(qint64 imageId) const {
  return d_->jpegWrites.value(imageId, QtFuture::makeReadyFuture());
}

QFuture<void> OgpFusedPreviewState::scheduleJpegSave(qint64 imageId, QByteArray rgba, QString path) {
  const int gen = d_->saveSeq.value(imageId) + 1;
  d_->saveSeq.insert(imageId, gen);
  QFuture<void> task = saveTask(d_, imageId, gen, std::move(rgba), std::move(path));
  d_->jpegWrites.insert(imageId, task);
  return task;
}

int OgpFusedPreviewState::epochFor(qint64 imageId) const { return d_->epochs.value(imageId); }

void OgpFusedPreviewState::bumpEpoch(qint64 imageId) { d_->bump(imageId); }

// The caller's copy shares the buffer and keeps it alive, so a later eviction does not take the
// pixels from under it.
std::optional<QByteArray> OgpFusedPreviewState::rgbaFor(qint64 imageId) {
  const auto it = d_->rgba.constFind(imageId);
  if (it == d_->rgba.constEnd()) return std::nullopt;
  d_->touch(imageId);
  return *it;
}

void OgpFusedPreviewState::forget(qint64 imageId) { d_->drop(imageId); }

void OgpFusedPreviewState::keepOnly(const QSet<qint64>& imageIds) {
  // The keys are copied first because drop changes the hash during the loop.
  const QList<qint64> held = d_->rgba.keys();
  for (qint64 id : held) {
    if (!imageIds.contains(id)) d_->drop(id);
  }
}

qint64 OgpFusedPreviewState::heldBytes() const { return d_->heldBytes; }

int OgpFusedPreviewState::heldCount() const { return int(d_->rgba.size()); }

}  // namespace zv::ogp
