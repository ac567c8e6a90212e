/*
 * Moves stroke lists between memory and their files, with state kept in hashes keyed by photo id.
 * ensureLoaded fills strokes_ through a coroutine whose future is shared through loading_. After
 * an edit, setStrokes puts in the new list and scheduleSave starts a timer that ends in saveNow.
 * Saves chain through last_save_, and both coroutines hold the object by QPointer, since it may be
 * gone after a wait.
 */
#include "controller/optimal_group_photo/ogp_retouch_strokes_state.h"

#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include "service/errors/error_format.h"
#include "service/model/async_task.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "service/optimal_group_photo/ogp_retouch_strokes_store.h"
#include "utils/data_errors.h"

namespace zv::ogp {

OgpRetouchStrokesState::OgpRetouchStrokesState(QString projectFolder, std::function<void(const QString&)> saveFailed,
                                               QObject* parent)
    : QObject(parent), project_folder_(std::move(projectFolder)), save_failed_(std::move(saveFailed)) {}

OgpRetouchStrokesState::~OgpRetouchStrokesState() = default;

QList<OgpCloneStampStroke> OgpRetouchStrokesState::strokesFor(qint64 imageId) const {
  return strokes_.value(imageId);
}

QFuture<void> OgpRetouchStrokesState::ensureLoaded(qint64 imageId) {
  if (loaded_.contains(imageId)) return QtFuture::makeReadyFuture();
  auto it = loading_.find(imageId);
  if (it == loading_.end()) it = loading_.insert(imageId, loadFromDisk(imageId));
  return *it;
}

QFuture<void> OgpRetouchStrokesState::loadFromDisk(qint64 imageId) {
  // Everything comes in as parameters, not captures: parameters are copied into the coroutine
  // frame, while captures would die with this temporary lambda.
  return [](QPointer<OgpRetouchStrokesState> self, qint64 id) -> AsyncTask<void> {
    const QString path = ogpRetouchStrokesPath(self->project_folder_, id);
    try {
      QFuture<QList<OgpCloneStampStroke>> reading = ogpLoadCloneStampStrokes(path);
      QList<OgpCloneStampStroke> read = co_await reading;
      if (!self) co_return;
      // A clear or another load may have settled the photo meanwhile.
      if (!self->loaded_.contains(id)) {
        self->strokes_.insert(id, std::move(read));
        self->loaded_.insert(id);
        self->loading_.remove(id);
        emit self->strokesLoaded(id);
      } else {
        self->loading_.remove(id);
      }
    } catch (...) {
      // A failed future left in loading_ would be handed to every later ensureLoaded, so the photo
      // could not be read again.
      if (self) self->loading_.remove(id);
      throw;
    }
  }(this, imageId);
}

int OgpRetouchStrokesState::nextCommitSeq(qint64 imageId) const {
  return ogpMaxStrokeCommitSeq(strokes_.value(imageId)) + 1;
}

// A held list decides even when empty: strokes removed but not yet saved count as no edits, though
// the file still exists.
bool OgpRetouchStrokesState::hasRetouchEditsFor(qint64 imageId) const {
  if (const auto it = strokes_.constFind(imageId); it != strokes_.constEnd()) return !it->isEmpty();
  if (loaded_.contains(imageId)) return false;
  return QFile::exists(ogpRetouchStrokesPath(project_folder_, imageId));
}

// Await ensureLoaded first: this does not mark the photo loaded, and a read that finishes later
// replaces the list.
void OgpRetouchStrokesState::setStrokes(qint64 imageId, QList<OgpCloneStampStroke> strokes) {
  strokes_.insert(imageId, std::move(strokes));
}

// Each call drops the running timer, so changes at 0, 200 and 300 ms give one save at about 650
// ms.
void OgpRetouchStrokesState::scheduleSave(qint64 imageId) {
  cancelTimer(imageId);
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setInterval(kSaveDelayMs);
  connect(timer, &QTimer::timeout, this, [this, imageId, timer] {
    // Removed before saving, so hasPendingSave is already false while the write runs.
    if (timers_.value(imageId) == timer) timers_.remove(imageId);
    timer->deleteLater();
    saveNow(imageId);
  });
  timers_.insert(imageId, timer);
  timer->start();
}

void OgpRetouchStrokesState::cancelTimer(qint64 imageId) {
  if (QTimer* timer = timers_.take(imageId)) {
    timer->stop();
    timer->deleteLater();
  }
}

QFuture<void> OgpRetouchStrokesState::saveNow(qint64 imageId) {
  const QString path = ogpRetouchStrokesPath(project_folder_, imageId);
  // Copied at the call, so later edits do not reach this write; a photo without an entry is
  // written as an empty list.
  const QList<OgpCloneStampStroke> strokes = strokes_.value(imageId);
  std::optional<QFuture<void>> previous;
  if (const auto it = last_save_.constFind(imageId); it != last_save_.constEnd() && !it->isFinished()) previous = *it;
  QFuture<void> saving = [](QPointer<OgpRetouchStrokesState> self, std::optional<QFuture<void>> before, QString file,
                            QList<OgpCloneStampStroke> list) -> AsyncTask<void> {
    if (before) {
      // Only the order matters here; that write reported its own failure.
      try {
        QFuture<void> prior = *before;
        co_await prior;
      } catch (...) {
      }
    }
    try {
      QFuture<void> writing = ogpSaveCloneStampStrokes(file, list);
      co_await writing;
      if (self) self->save_failure_shown_ = false;
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("ogp strokes: save failed: ") + errorText(e);
      if (self && !self->save_failure_shown_ && self->save_failed_) {
        self->save_failure_shown_ = true;
        self->save_failed_(formatUserError(QStringLiteral("笔刷记录保存失败: "), e));
      }
      throw;
    }
  }(this, previous, path, strokes);
  // Kept for the next save to wait on: of three quick saves, the third waits for the second, which
  // waits for the first.
  last_save_.insert(imageId, saving);
  return saving;
}

void OgpRetouchStrokesState::flushPending() {
  // The keys are copied because cancelTimer takes entries out of timers_ during the loop.
  const QList<qint64> pending = timers_.keys();
  for (qint64 id : pending) {
    cancelTimer(id);
    saveNow(id);
  }
}

void OgpRetouchStrokesState::clearForImageIds(const QList<qint64>& imageIds) {
  for (qint64 id : imageIds) {
    // Stopped first, or the timer would fire later and write the deleted strokes file again.
    cancelTimer(id);
    strokes_.remove(id);
    loaded_.remove(id);
    for (const QString& path : {ogpRetouchStrokesPath(project_folder_, id), ogpRetouchPreviewPath(project_folder_, id)}) {
      if (QFile::exists(path) && !QFile::remove(path)) {
        qWarning() << "ogp strokes: cannot delete" << path;
        // Leaves the preview in place when the strokes file cannot be deleted; the next photo is
        // still handled.
        break;
      }
    }
  }
}

}  // namespace zv::ogp

#include "moc_ogp_retouch_strokes_state.cpp"
