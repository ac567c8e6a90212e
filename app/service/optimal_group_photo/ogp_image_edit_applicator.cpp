/*
 * Replays one edit operation forwards or backwards. The operation's variant type picks a
 * coroutine: a stroke only rewrites the photo's stroke list, while the other kinds write their
 * database rows first, adjust strokes where the operation pruned some, and end with a new fused
 * preview. That order matters because the preview is composed last, after rows and strokes have
 * reached their new state. Throughout, a stroke is identified by its commitSeq, and lists that
 * gain strokes are sorted by it again.
 */
#include "service/optimal_group_photo/ogp_image_edit_applicator.h"

#include <QSet>

#include <algorithm>

#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"
#include "service/model/async_task.h"
#include "utils/data_errors.h"

namespace zv::ogp {
namespace {

// Stable, so strokes with the same commitSeq keep their relative order.
void sortStrokesBySeq(QList<OgpCloneStampStroke>& strokes) {
  std::stable_sort(strokes.begin(), strokes.end(),
                   [](const OgpCloneStampStroke& a, const OgpCloneStampStroke& b) { return a.commitSeq < b.commitSeq; });
}

QSet<int> strokeSeqsOf(const QList<OgpCloneStampStroke>& strokes) {
  QSet<int> seqs;
  for (const OgpCloneStampStroke& s : strokes) seqs.insert(s.commitSeq);
  return seqs;
}

// Memory is set before saving because `saveStrokes` receives just the photo id, not the list; the
// other way round it would be asked to save before the new list was set.
AsyncTask<void> writeStrokes(OgpEditApplyContext ctx, QList<OgpCloneStampStroke> strokes) {
  ctx.setStrokes(ctx.imageId, std::move(strokes));
  QFuture<void> saving = ctx.saveStrokes(ctx.imageId);
  co_await saving;
}

// Removing mode takes the given strokes out; adding mode puts back those
// missing. An empty list leaves strokes and file alone.
AsyncTask<void> restorePrunedStrokes(OgpEditApplyContext ctx, QList<OgpCloneStampStroke> pruned, bool removing) {
  // Returns before `strokesFor` and the save, so operations that pruned nothing cause no write of
  // the strokes file.
  if (pruned.isEmpty()) co_return;
  QList<OgpCloneStampStroke> current = ctx.strokesFor(ctx.imageId);
  if (removing) {
    const QSet<int> gone = strokeSeqsOf(pruned);
    current.removeIf([&](const OgpCloneStampStroke& s) { return gone.contains(s.commitSeq); });
  } else {
    // `have` grows along with the list, so a stroke that is already present, or is listed twice,
    // is added once. Current strokes 1 and 4 with pruned 2 and 4 become 1, 2, 4.
    QSet<int> have = strokeSeqsOf(current);
    for (const OgpCloneStampStroke& s : pruned) {
      if (have.contains(s.commitSeq)) continue;
      have.insert(s.commitSeq);
      current.append(s);
    }
    sortStrokesBySeq(current);
  }
  QFuture<void> writing = writeStrokes(ctx, std::move(current));
  co_await writing;
}

// The shared last step of AI, face and batch operations. Single-face operations pass false because
// they report their one pair through `onPairRestored` or `clearReplacementMeta`; batches ask for
// the full reload.
AsyncTask<void> recompose(OgpEditApplyContext ctx, bool reloadReplacementState) {
  QFuture<void> composing = ctx.regenerateFusedPreview(ctx.imageId, ctx.onProgress);
  co_await composing;
  QFuture<void> flags = ctx.refreshImageEditFlags(ctx.imageId);
  co_await flags;
  if (reloadReplacementState) {
    QFuture<void> state = ctx.loadReplacementState();
    co_await state;
  }
}

// Looks at both sides of the batch because either may be empty: a batch on a photo without earlier
// replacements has its baked targets in `pairsAfter` alone. Undo and redo thus get the same
// answer.
bool batchUsesBakedFaces(const OgpBatchFusionEditOp& op) {
  auto baked = [](const OgpReplacementPair& p) { return p.targetBakedFaceId.has_value(); };
  return std::any_of(op.pairsAfter.begin(), op.pairsAfter.end(), baked) ||
         std::any_of(op.pairsBefore.begin(), op.pairsBefore.end(), baked);
}

AsyncTask<void> applyStroke(OgpEditApplyContext ctx, OgpStrokeEditOp op) {
  QList<OgpCloneStampStroke> strokes = ctx.strokesFor(ctx.imageId);
  // A stroke that is already there ends the call without a save, so applying it twice does not
  // double it.
  if (strokeSeqsOf(strokes).contains(op.stroke.commitSeq)) co_return;
  strokes.append(op.stroke);
  sortStrokesBySeq(strokes);
  QFuture<void> writing = writeStrokes(ctx, std::move(strokes));
  co_await writing;
}

AsyncTask<void> revertStroke(OgpEditApplyContext ctx, OgpStrokeEditOp op) {
  QList<OgpCloneStampStroke> strokes = ctx.strokesFor(ctx.imageId);
  // Matches by commitSeq rather than by content. The list is written back even if nothing matched.
  strokes.removeIf([&](const OgpCloneStampStroke& s) { return s.commitSeq == op.stroke.commitSeq; });
  QFuture<void> writing = writeStrokes(ctx, std::move(strokes));
  co_await writing;
}

// Serves redo and undo alike. Undo removes the row but keeps the patch file, so that a later redo
// can still use it.
AsyncTask<void> applyAiEdit(AppDatabase* db, OgpEditApplyContext ctx, OgpAiInpaintEditOp op, bool revert) {
  QFuture<void> storing = revert ? db->runWrite([id = op.edit.id](SqliteConnection& c) {
    OgpAiInpaintEditRepository::removeByIdKeepPatch(c, id);
  })
                                 : db->runWrite([edit = op.edit](SqliteConnection& c) {
                                     OgpAiInpaintEditRepository::restore(c, edit);
                                   });
  co_await storing;
  QFuture<void> after = recompose(ctx, false);
  co_await after;
}

// Redo of one face replacement: store the new pair, then take out again the strokes and AI edits
// that went with it, and compose last so that none of them shows in the preview.
AsyncTask<void> applyFace(AppDatabase* db, qint64 projectId, OgpEditApplyContext ctx, OgpFaceFusionEditOp op) {
  QFuture<void> storing = db->runWrite([pair = op.pairAfter, projectId](SqliteConnection& c) {
    OgpReplacementRepository::restorePair(c, pair, projectId);
  });
  co_await storing;
  ctx.onPairRestored(op.pairAfter);
  QFuture<void> pruning = restorePrunedStrokes(ctx, op.prunedStrokes, true);
  co_await pruning;
  for (const OgpAiInpaintEdit& edit : op.removedAiEdits) {
    // Each edit is its own awaited write, not one transaction, so a failure part way leaves the
    // earlier removals done.
    QFuture<void> removing = db->runWrite([id = edit.id](SqliteConnection& c) {
      OgpAiInpaintEditRepository::removeByIdKeepPatch(c, id);
    });
    co_await removing;
  }
  QFuture<void> after = recompose(ctx, false);
  co_await after;
}

AsyncTask<void> revertFace(AppDatabase* db, qint64 projectId, OgpEditApplyContext ctx, OgpFaceFusionEditOp op) {
  // Without an earlier pair the face had no replacement, so undo deletes the current one;
  // otherwise the earlier pair is stored over it.
  if (!op.pairBefore) {
    const qint64 key = op.targetFaceKey;
    const bool baked = op.pairAfter.targetBakedFaceId.has_value();
    QFuture<void> removing = db->runWrite([key, baked](SqliteConnection& c) {
      // For a baked target the key is the baked face's id and is passed a second time as such; for
      // a plain face the second argument stays empty.
      OgpReplacementRepository::removeByTargetFace(c, key, baked ? std::optional<qint64>(key) : std::nullopt);
    });
    co_await removing;
    ctx.clearReplacementMeta(key);
  } else {
    QFuture<void> storing = db->runWrite([pair = *op.pairBefore, projectId](SqliteConnection& c) {
      OgpReplacementRepository::restorePair(c, pair, projectId);
    });
    co_await storing;
    ctx.onPairRestored(*op.pairBefore);
  }
  // The opposite of redo: pruned strokes come back in commitSeq order, then the removed AI edits.
  QFuture<void> strokes = restorePrunedStrokes(ctx, op.prunedStrokes, false);
  co_await strokes;
  for (const OgpAiInpaintEdit& edit : op.removedAiEdits) {
    QFuture<void> restoring = db->runWrite([edit](SqliteConnection& c) { OgpAiInpaintEditRepository::restore(c, edit); });
    co_await restoring;
  }
  QFuture<void> after = recompose(ctx, false);
  co_await after;
}

AsyncTask<void> applyBatch(AppDatabase* db, qint64 projectId, OgpEditApplyContext ctx, OgpBatchFusionEditOp op,
                           bool revert) {
  const bool baked = batchUsesBakedFaces(op);
  const QList<OgpReplacementPair> pairs = revert ? op.pairsBefore : op.pairsAfter;
  // The pairs of the whole photo are handed over in one write, unlike the single-pair calls of the
  // face operations.
  QFuture<void> storing = db->runWrite([baked, imageId = ctx.imageId, pairs, projectId](SqliteConnection& c) {
    OgpReplacementRepository::restorePairsForImage(c, baked, imageId, pairs, projectId);
  });
  co_await storing;
  if (revert) {
    QFuture<void> edits = db->runWrite([edits = op.aiEditsBefore, imageId = ctx.imageId](SqliteConnection& c) {
      OgpAiInpaintEditRepository::restoreEditsForImage(c, edits, imageId);
    });
    co_await edits;
  }
  for (const OgpReplacementPair& p : pairs) ctx.onPairRestored(p);
  QFuture<void> strokes = restorePrunedStrokes(ctx, op.prunedStrokes, !revert);
  co_await strokes;
  // Asks for the reload since pairs that drop out on undo get no `clearReplacementMeta` call here.
  QFuture<void> after = recompose(ctx, true);
  co_await after;
}

}  // namespace

// The coroutines copy the operation and context, so the caller may release both once it holds the
// future; the database must live until the future is done. The last line takes whatever is left to
// be a batch, so a new kind added to the variant needs its own branch before it, or std::get
// throws.
QFuture<void> OgpImageEditApplicator::applyOp(const OgpEditOp& op, const OgpEditApplyContext& context) {
  if (const auto* s = std::get_if<OgpStrokeEditOp>(&op)) return applyStroke(context, *s);
  if (const auto* a = std::get_if<OgpAiInpaintEditOp>(&op)) return applyAiEdit(&db_, context, *a, false);
  if (const auto* f = std::get_if<OgpFaceFusionEditOp>(&op)) return applyFace(&db_, project_id_, context, *f);
  return applyBatch(&db_, project_id_, context, std::get<OgpBatchFusionEditOp>(op), false);
}

// Strokes and faces have undo coroutines of their own; AI edits and batches reuse the redo one
// with the revert flag set.
QFuture<void> OgpImageEditApplicator::revertOp(const OgpEditOp& op, const OgpEditApplyContext& context) {
  if (const auto* s = std::get_if<OgpStrokeEditOp>(&op)) return revertStroke(context, *s);
  if (const auto* a = std::get_if<OgpAiInpaintEditOp>(&op)) return applyAiEdit(&db_, context, *a, true);
  if (const auto* f = std::get_if<OgpFaceFusionEditOp>(&op)) return revertFace(&db_, project_id_, context, *f);
  return applyBatch(&db_, project_id_, context, std::get<OgpBatchFusionEditOp>(op), true);
}

QList<OgpCloneStampStroke> ogpDiffPrunedStrokes(const QList<OgpCloneStampStroke>& before,
                                                const QList<OgpCloneStampStroke>& after) {
  const QSet<int> kept = strokeSeqsOf(after);
  QList<OgpCloneStampStroke> out;
  for (const OgpCloneStampStroke& s : before)
    if (!kept.contains(s.commitSeq)) out.append(s);
  return out;
}

qint64 ogpReplacementAnchorFaceId(const OgpFaceModel& face) {
  if (!face.isBakedFace) return face.id;
  // The baked face's own id is no fallback: it numbers a row of the baked faces, not one of the
  // photo's faces.
  if (!face.originalFaceId) throw StateError(QStringLiteral("烘焙脸缺少身份锚点"));
  return *face.originalFaceId;
}

}  // namespace zv::ogp
