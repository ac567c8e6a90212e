// The detail controller's retouch strokes, edit histories, undo and redo.
#include <QDebug>
#include <QPointer>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "service/errors/error_format.h"

namespace zv::ogp {

// Puts the new list in memory at once and leaves the file to a delayed save, so of several quick
// changes the last list is written. The edit history is not touched; the caller pushes the
// matching operation itself.
void OgpProjectDetailController::replaceCloneStampStrokes(qint64 imageId, QList<OgpCloneStampStroke> strokes) {
  strokes_->setStrokes(imageId, std::move(strokes));
  strokes_->scheduleSave(imageId);
  emit changed();
}

// Drops the histories together with the strokes, since a history that outlived them could replay
// strokes whose file is gone. It does not emit changed.
void OgpProjectDetailController::clearRetouchStateForImageIds(const QList<qint64>& imageIds) {
  strokes_->clearForImageIds(imageIds);
  for (qint64 id : imageIds) edit_histories_.remove(id);
}

// Looks up without creating, which lets const callers ask about photos whose history was never
// loaded. The pointer leads into the container, so don't keep it across anything that adds or
// removes a history.
const OgpImageEditHistory* OgpProjectDetailController::existingHistory(qint64 imageId) const {
  const auto it = edit_histories_.constFind(imageId);
  return it == edit_histories_.constEnd() ? nullptr : &*it;
}

// Rebuilds the history from what is stored, once per photo until it is reset. The strokes have to
// be loaded first because the last step merges them with the AI edits and replacement pairs.
// Controller and id are passed as parameters, not captured: parameters live in the coroutine
// frame, while the captures of this temporary lambda would be gone after the first suspension.
QFuture<void> OgpProjectDetailController::ensureEditHistoryLoaded(qint64 imageId) {
  return [](QPointer<OgpProjectDetailController> self, qint64 id) -> AsyncTask<void> {
    if (self->historyFor(id).bootstrapped()) co_return;
    QFuture<void> strokesLoaded = self->ensureCloneStampStrokesLoaded(id);
    co_await strokesLoaded;
    QFuture<bool> bakedAsk = self->imageUsesBakedFaces(id);
    const bool baked = co_await bakedAsk;
    // Whether the photo uses baked faces decides which replacement pairs are asked for, so that
    // answer has to be there before this read starts.
    auto reading = self->db_.read([id, baked](SqliteConnection& c) {
      return std::pair{OgpReplacementRepository::pairsForImageOrdered(c, id, baked),
                       OgpAiInpaintEditRepository::editsForImageOrdered(c, id)};
    });
    const auto [pairs, aiEdits] = co_await reading;
    if (!self) co_return;
    self->historyFor(id).loadBootstrap(
        ogpBootstrapEditOpsFromPersisted(aiEdits, pairs, self->cloneStampStrokesFor(id)));
  }(this, imageId);
}

// The reset has to come first; otherwise the bootstrapped check would return early and keep the
// old operations.
QFuture<void> OgpProjectDetailController::rebuildEditHistory(qint64 imageId) {
  resetEditHistory(imageId);
  return ensureEditHistoryLoaded(imageId);
}

// Stroke numbers come from the stroke list and blend numbers from the database, yet both share one
// order within a photo. The result therefore has to lie above the highest stroke and not below the
// number the database hands out.
QFuture<int> OgpProjectDetailController::allocateEditSeqForImage(qint64 imageId) {
  return [](QPointer<OgpProjectDetailController> self, qint64 id) -> AsyncTask<int> {
    QFuture<void> strokesLoaded = self->ensureCloneStampStrokesLoaded(id);
    co_await strokesLoaded;
    const int maxStroke = ogpMaxStrokeCommitSeq(self->cloneStampStrokesFor(id));
    QFuture<qint64> allocating = self->db_.runWrite([id](SqliteConnection& c) {
      return c.transaction([&] { return ogpAllocateBlendSeqForImage(c, id); });
    });
    const qint64 nextBlend = co_await allocating;
    // With strokes up to 60 and a database number of 1 this gives 61; with a database number of 75
    // it gives 75.
    co_return static_cast<int>(std::max<qint64>(maxStroke + 1, nextBlend));
  }(this, imageId);
}

// False as long as the history is not loaded, even if the photo has stored edits. undo() loads it
// by itself, so calling it can still work then.
bool OgpProjectDetailController::canUndo() const {
  const std::optional<OgpImageModel> image = selectedImage();
  const OgpImageEditHistory* h = image ? existingHistory(image->id) : nullptr;
  return h && h->canUndo();
}

bool OgpProjectDetailController::canRedo() const {
  const std::optional<OgpImageModel> image = selectedImage();
  const OgpImageEditHistory* h = image ? existingHistory(image->id) : nullptr;
  return h && h->canRedo();
}

// Both maps are written under the same key and clearReplacementMeta empties both, so a source
// never stands without its range.
void OgpProjectDetailController::syncReplacementMeta(qint64 faceKey, qint64 sourceFaceId, double replaceRange) {
  replacement_source_by_target_.insert(faceKey, sourceFaceId);
  replace_range_by_target_.insert(faceKey, replaceRange);
}

void OgpProjectDetailController::clearReplacementMeta(qint64 faceKey) {
  replacement_source_by_target_.remove(faceKey);
  replace_range_by_target_.remove(faceKey);
}

// The applicator may still be working when the controller is destroyed. The callbacks therefore
// hold a QPointer and answer with an empty list or a finished future once it is null.
OgpEditApplyContext OgpProjectDetailController::editApplyContext(qint64 imageId,
                                                                  std::function<void(const QString&)> onProgress) {
  QPointer<OgpProjectDetailController> self(this);
  OgpEditApplyContext ctx;
  ctx.imageId = imageId;
  ctx.regenerateFusedPreview = [self](qint64 id, std::function<void(const QString&)> progress) -> QFuture<void> {
    // Without the service the step counts as done, so undo and redo go on without a recomposed
    // preview.
    if (!self || !self->services_.regenerateFusedPreview) return QtFuture::makeReadyFuture();
    return self->services_.regenerateFusedPreview(id, std::move(progress));
  };
  ctx.strokesFor = [self](qint64 id) { return self ? self->cloneStampStrokesFor(id) : QList<OgpCloneStampStroke>{}; };
  // Changes only the list in memory, with no delayed save and no changed signal. Writing the file
  // is left to saveStrokes.
  ctx.setStrokes = [self](qint64 id, QList<OgpCloneStampStroke> strokes) {
    if (self) self->strokes_->setStrokes(id, std::move(strokes));
  };
  ctx.saveStrokes = [self](qint64 id) { return self ? self->saveStrokes(id) : QtFuture::makeReadyFuture(); };
  ctx.onPairRestored = [self](const OgpReplacementPair& p) {
    if (self) self->syncReplacementMeta(p.targetKey(), p.sourceFaceId, p.weights.replaceRange);
  };
  ctx.clearReplacementMeta = [self](qint64 key) {
    if (self) self->clearReplacementMeta(key);
  };
  ctx.refreshImageEditFlags = [self](qint64 id) {
    return self ? self->refreshImageEditFlags(id) : QtFuture::makeReadyFuture();
  };
  ctx.loadReplacementState = [self] { return self ? self->loadReplacementState() : QtFuture::makeReadyFuture(); };
  ctx.onProgress = std::move(onProgress);
  return ctx;
}

// Plays the stored effect of one operation in either direction. The history cursor does not move
// here; runUndoRedo does that after success.
QFuture<void> OgpProjectDetailController::playEditOp(qint64 imageId, const OgpEditOp& op, bool isUndo,
                                                     std::function<void(const QString&)> onProgress) {
  if (!edit_applicator_) edit_applicator_.emplace(db_, project_.id);
  const OgpEditApplyContext ctx = editApplyContext(imageId, std::move(onProgress));
  return isUndo ? edit_applicator_->revertOp(op, ctx) : edit_applicator_->applyOp(op, ctx);
}

QFuture<void> OgpProjectDetailController::undo() { return queueUndoRedo(true); }

QFuture<void> OgpProjectDetailController::redo() { return queueUndoRedo(false); }

// The caller gets the future of its own promise, which ends when this queued step has run. The
// step hands its future to the chain as well.
QFuture<void> OgpProjectDetailController::queueUndoRedo(bool isUndo) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QPointer<OgpProjectDetailController> self(this);
  undo_chain_.append([self, done, isUndo]() -> QFuture<void> {
    if (!self) {
      // Finishes even though nothing ran, or whoever waits for this step would wait forever.
      done->finish();
      return done->future();
    }
    return self->runUndoRedo(isUndo).future().then([done] { done->finish(); }).onFailed([done](const std::exception&) {
      // The exception has to be stored before finish, because a finished promise accepts no more
      // results.
      done->setException(std::current_exception());
      done->finish();
    });
  });
  return done->future();
}

// Loads the history, plays the next operation and moves the cursor last. The photo is picked once
// at the start, so changing the selection while this waits does not redirect the step to another
// photo.
AsyncTask<void> OgpProjectDetailController::runUndoRedo(bool isUndo) {
  const std::optional<OgpImageModel> image = selectedImage();
  if (!image) co_return;
  const qint64 id = image->id;
  QPointer<OgpProjectDetailController> self(this);
  QFuture<void> loading = ensureEditHistoryLoaded(id);
  co_await loading;
  if (!self) co_return;
  // Only looks at the operation. The cursor stays put until the effect has been applied.
  const std::optional<OgpEditOp> op = isUndo ? historyFor(id).nextUndo() : historyFor(id).nextRedo();
  if (!op) co_return;
  const bool heavy = ogpEditOpIsHeavy(*op);
  std::function<void(const QString&)> progress;
  std::function<void()> release;
  if (heavy && services_.acquireLoadingOverlay) std::tie(progress, release) = services_.acquireLoadingOverlay();
  // The failure is kept instead of handled in the catch block, so that the overlay is released on
  // both paths first.
  std::exception_ptr failure;
  try {
    QFuture<void> applying = playEditOp(id, *op, isUndo, progress);
    co_await applying;
  } catch (...) {
    failure = std::current_exception();
  }
  // Comes before the check of self: the overlay must go away even if the controller no longer
  // exists.
  if (release) release();
  if (!self) co_return;
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      qWarning().noquote() << (isUndo ? QStringLiteral("OGP 撤销失败: ") : QStringLiteral("OGP 重做失败: ")) +
                                  errorText(e);
      if (services_.showNotice) services_.showNotice({OgpNotice::Severity::error, QString(), formatUserError(e)});
    }
    // The future ends normally after the notice, so callers cannot see the failure through it. The
    // cursor has not moved, and the next attempt takes the same operation.
    co_return;
  }
  // Moved only now, and only when nothing replaced the history meanwhile.
  if (const OgpImageEditHistory* h = existingHistory(id)) {
    const std::optional<OgpEditOp> still = isUndo ? h->nextUndo() : h->nextRedo();
    if (still == op) {
      if (isUndo)
        historyFor(id).undo();
      else
        historyFor(id).redo();
    }
  }
  // A heavy operation may have changed the faces on the photo, and cached lists are served until
  // they are cleared.
  if (heavy) clearFaceCache();
  emit changed();
}

}  // namespace zv::ogp
