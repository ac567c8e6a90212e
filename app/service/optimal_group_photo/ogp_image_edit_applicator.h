#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>

#include "data/optimal_group_photo/ogp_records.h"
#include "service/optimal_group_photo/ogp_edit_ops.h"

namespace zv {
class AppDatabase;
}

namespace zv::ogp {

// What the detail controller lends the applicator for one undo or redo.
struct OgpEditApplyContext {
  qint64 imageId = 0;
  std::function<QFuture<void>(qint64 imageId, std::function<void(const QString&)> onProgress)> regenerateFusedPreview;
  std::function<QList<OgpCloneStampStroke>(qint64 imageId)> strokesFor;
  // Memory only; listeners are not told.
  std::function<void(qint64 imageId, QList<OgpCloneStampStroke>)> setStrokes;
  // Writes the strokes file at once.
  std::function<QFuture<void>(qint64 imageId)> saveStrokes;
  std::function<void(const OgpReplacementPair&)> onPairRestored;
  std::function<void(qint64 faceKey)> clearReplacementMeta;
  std::function<QFuture<void>(qint64 imageId)> refreshImageEditFlags;
  std::function<QFuture<void>()> loadReplacementState;
  std::function<void(const QString&)> onProgress;  // empty for strokes
};

// Applies an edit again (redo) or takes it back (undo) on the database, the
// strokes and the fused preview, one awaited step after another. A failing
// step ends the call with its error; the steps before it stay done.
class OgpImageEditApplicator {
 public:
  OgpImageEditApplicator(AppDatabase& database, qint64 projectId) : db_(database), project_id_(projectId) {}

  QFuture<void> applyOp(const OgpEditOp& op, const OgpEditApplyContext& context);
  QFuture<void> revertOp(const OgpEditOp& op, const OgpEditApplyContext& context);

 private:
  AppDatabase& db_;
  qint64 project_id_;
};

// The strokes of `before` whose commit sequence is not in `after`.
QList<OgpCloneStampStroke> ogpDiffPrunedStrokes(const QList<OgpCloneStampStroke>& before,
                                                const QList<OgpCloneStampStroke>& after);

// The face id a replacement of `face` is stored under: its own id, or for a
// baked face the face it came from. StateError "烘焙脸缺少身份锚点" when a
// baked face has none.
qint64 ogpReplacementAnchorFaceId(const OgpFaceModel& face);

}  // namespace zv::ogp
