#pragma once

#include <QList>

#include <optional>
#include <variant>

#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "data/optimal_group_photo/ogp_clone_stamp_stroke.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"

namespace zv::ogp {

// The edits of a group photo that can be undone and redone. Each carries
// what it takes to apply it again and to take it back; none is changed
// after it is made.

// A face replacement or expression edit of one face. `targetFaceKey` is the
// id the photo shows the face under (baked face id when baked).
struct OgpFaceFusionEditOp {
  qint64 targetFaceKey = 0;
  std::optional<OgpReplacementPair> pairBefore;
  OgpReplacementPair pairAfter;
  QList<OgpCloneStampStroke> prunedStrokes;
  QList<OgpAiInpaintEdit> removedAiEdits;
  bool operator==(const OgpFaceFusionEditOp&) const = default;
};

struct OgpAiInpaintEditOp {
  OgpAiInpaintEdit edit;
  bool operator==(const OgpAiInpaintEditOp&) const = default;
};

struct OgpStrokeEditOp {
  OgpCloneStampStroke stroke;
  bool operator==(const OgpStrokeEditOp&) const = default;
};

// The one-click best group photo: every replacement of the photo at once.
struct OgpBatchFusionEditOp {
  qint64 imageId = 0;
  QList<OgpReplacementPair> pairsBefore;
  QList<OgpAiInpaintEdit> aiEditsBefore;
  QList<OgpReplacementPair> pairsAfter;
  QList<OgpCloneStampStroke> prunedStrokes;
  bool operator==(const OgpBatchFusionEditOp&) const = default;
};

using OgpEditOp = std::variant<OgpFaceFusionEditOp, OgpAiInpaintEditOp, OgpStrokeEditOp, OgpBatchFusionEditOp>;

// Strokes are light: undone without the loading overlay.
inline bool ogpEditOpIsHeavy(const OgpEditOp& op) { return !std::holds_alternative<OgpStrokeEditOp>(op); }

// The stored edits of a photo as history, oldest first: by edit sequence,
// and at equal sequence face, then AI edit, then stroke. Face operations
// carry no pair before, so taking one back removes the face's replacement.
QList<OgpEditOp> ogpBootstrapEditOpsFromPersisted(const QList<OgpAiInpaintEdit>& aiEdits,
                                                  const QList<OgpReplacementPair>& pairs,
                                                  const QList<OgpCloneStampStroke>& strokes);

}  // namespace zv::ogp
