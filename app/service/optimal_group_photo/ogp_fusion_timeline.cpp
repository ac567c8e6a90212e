/*
 * Puts AI edits and face replacements into one list ordered by blend sequence, each entry keeping
 * a copy of its record.
 */
#include "service/optimal_group_photo/ogp_fusion_timeline.h"

#include <algorithm>

namespace zv::ogp {

QString ogpFusionTimelineKindName(OgpFusionTimelineKind kind) {
  return kind == OgpFusionTimelineKind::faceReplace ? QStringLiteral("OgpFusionTimelineKind.faceReplace")
                                                    : QStringLiteral("OgpFusionTimelineKind.aiInpaint");
}

QList<OgpFusionTimelineEntry> ogpMergeFusionTimeline(const QList<OgpAiInpaintEdit>& edits,
                                                     const QList<OgpReplacementPair>& pairs) {
  QList<OgpFusionTimelineEntry> out;
  out.reserve(edits.size() + pairs.size());
  for (const OgpReplacementPair& p : pairs) out.push_back({OgpFusionTimelineKind::faceReplace, p.blendSeq, p, {}});
  for (const OgpAiInpaintEdit& e : edits) out.push_back({OgpFusionTimelineKind::aiInpaint, e.blendSeq, {}, e});
  // At equal sequences the numeric order of the enum decides, so faceReplace must stay below
  // aiInpaint. The stable sort keeps entries of equal sequence and kind in their input order.
  std::stable_sort(out.begin(), out.end(), [](const OgpFusionTimelineEntry& a, const OgpFusionTimelineEntry& b) {
    if (a.sortKey != b.sortKey) return a.sortKey < b.sortKey;
    return int(a.kind) < int(b.kind);
  });
  return out;
}

}  // namespace zv::ogp
