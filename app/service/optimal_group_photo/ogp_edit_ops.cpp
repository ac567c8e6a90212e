/*
 * Merges the three kinds of saved edits into one list in the order of their sequence numbers.
 */
#include "service/optimal_group_photo/ogp_edit_ops.h"

#include <algorithm>
#include <tuple>

namespace zv::ogp {

QList<OgpEditOp> ogpBootstrapEditOpsFromPersisted(const QList<OgpAiInpaintEdit>& aiEdits,
                                                  const QList<OgpReplacementPair>& pairs,
                                                  const QList<OgpCloneStampStroke>& strokes) {
  // kindOrder settles equal sequence numbers: at seq 5 a face replacement comes before an inpaint
  // edit, and that before a stroke.
  struct Entry {
    qint64 seq;
    int kindOrder;
    OgpEditOp op;
  };
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(aiEdits.size() + pairs.size() + strokes.size()));
  for (const OgpReplacementPair& p : pairs)
    entries.push_back({p.blendSeq, 0, OgpFaceFusionEditOp{p.targetKey(), std::nullopt, p, {}, {}}});
  for (const OgpAiInpaintEdit& e : aiEdits) entries.push_back({e.blendSeq, 1, OgpAiInpaintEditOp{e}});
  for (const OgpCloneStampStroke& s : strokes) entries.push_back({s.commitSeq, 2, OgpStrokeEditOp{s}});
  // The sort has to be stable so that edits of one kind with the same number keep their input
  // order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.seq, a.kindOrder) < std::tie(b.seq, b.kindOrder);
  });
  QList<OgpEditOp> out;
  out.reserve(static_cast<qsizetype>(entries.size()));
  for (Entry& e : entries) out.append(std::move(e.op));
  return out;
}

}  // namespace zv::ogp
