#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"

namespace zv::ogp {

// A photo's face replacements and AI region edits in the one order they were
// made, so that the fused picture replays them as they were made.
enum class OgpFusionTimelineKind { faceReplace, aiInpaint };

// "OgpFusionTimelineKind." and the kind's name.
QString ogpFusionTimelineKindName(OgpFusionTimelineKind kind);

struct OgpFusionTimelineEntry {
  OgpFusionTimelineKind kind = OgpFusionTimelineKind::faceReplace;
  qint64 sortKey = 0;  // the edit's blend sequence
  std::optional<OgpReplacementPair> pair;  // faceReplace
  std::optional<OgpAiInpaintEdit> edit;    // aiInpaint
};

// By blend sequence; at equal sequences (rows older than the sequence) a
// replacement before an AI edit, else in the given order.
QList<OgpFusionTimelineEntry> ogpMergeFusionTimeline(const QList<OgpAiInpaintEdit>& edits,
                                                     const QList<OgpReplacementPair>& pairs);

}  // namespace zv::ogp
