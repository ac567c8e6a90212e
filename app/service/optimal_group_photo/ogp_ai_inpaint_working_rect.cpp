/*
 * Works out, in full-resolution pixels, the rectangle to fuse around a selection and the inputs
 * that belong to it. buildOgpInpaintWorkingRectPlan goes over the inputs twice: the first pass
 * widens the rectangle with whatever meets the selection, the second collects whatever meets the
 * finished rectangle. The margin, the clamp and the switch to the whole photo have to come between
 * the passes, since they change what the second one finds.
 */
#include "service/optimal_group_photo/ogp_ai_inpaint_working_rect.h"

#include <algorithm>

#include "service/optimal_group_photo/ogp_ai_inpaint_defaults.h"
#include "service/optimal_group_photo/ogp_clone_stroke_geometry.h"

namespace zv::ogp {

namespace {

OgpRoi workingRoiFromRect(const RectD& r) { return {r.left, r.top, r.right(), r.bottom()}; }
RectD workingRectFromRoi(const OgpRoi& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

OgpRoi ogpInpaintClampRoi(const OgpRoi& r, double maxX, double maxY) {
  OgpRoi out{std::clamp(r.left, 0.0, maxX), std::clamp(r.top, 0.0, maxY), std::clamp(r.right, 0.0, maxX),
             std::clamp(r.bottom, 0.0, maxY)};
  // A flat box inside the limits grows to one pixel, 40..40 to 40..41, but one at or beyond the
  // far edge stays flat, because left + 1 is held to maxX.
  if (out.right <= out.left) out.right = std::min(out.left + 1, maxX);
  if (out.bottom <= out.top) out.bottom = std::min(out.top + 1, maxY);
  return out;
}

OgpRoi ogpInpaintUnionRoi(const OgpRoi& a, const OgpRoi& b) {
  // An empty box adds nothing, so a union can start from a default OgpRoi without pulling in the
  // origin.
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool ogpInpaintRoisIntersect(const OgpRoi& a, const OgpRoi& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

std::optional<OgpRoi> ogpInpaintFacePasteRoiFull(const OgpInpaintFaceReplaceContext& context, double fullH,
                                                 double fullW) {
  const std::optional<OgpRoi> paste = ogpSmartReplacePasteRoiOriginal(
      qint64(fullH), qint64(fullW), context.source, context.target, context.pair.weights.replaceRange);
  if (paste && !paste->isEmpty()) return paste;
  const OgpFaceModel& t = context.target;
  if (t.width > 0 && t.height > 0) return OgpRoi{t.x, t.y, t.x + t.width, t.y + t.height};
  return std::nullopt;
}

OgpRoi ogpInpaintPriorAiCropFull(const OgpAiInpaintEdit& e) {
  return {e.cropLeft, e.cropTop, e.cropLeft + e.cropWidth, e.cropTop + e.cropHeight};
}

OgpRoi ogpInpaintStrokeInfluenceFull(const OgpCloneStampStroke& stroke, double sx, double sy) {
  const double fx = sx > 0 ? 1 / sx : 1.0;
  const double fy = sy > 0 ? 1 / sy : 1.0;
  const QList<QPointF> points = cloneStrokePoints(stroke);
  if (points.isEmpty()) return {};
  const QList<QPointF> dabs = cloneStrokeDabCenters(points, stroke.brushRadius);
  if (dabs.isEmpty()) return {};
  // The two scales are averaged so that the box stays square. At sx = sy = 0.5 a radius of 4 gives
  // half = 8, and a dab at 100 covers 192..208.
  const double half = (fx + fy) / 2 * stroke.brushRadius;
  OgpRoi out;
  for (const QPointF& d : dabs) {
    const double cx = d.x() * fx;
    const double cy = d.y() * fy;
    out = ogpInpaintUnionRoi(out, OgpRoi{cx - half, cy - half, cx + half, cy + half});
  }
  // The source box is the painted box moved by the offset from the first dab to the source point.
  // With that dab at (100, 100), the source at (110, 90) and scales of 0.5, the shift is (20,
  // -20).
  if (stroke.kind == 0) {
    const double dx = (stroke.sourceX - dabs.first().x()) * fx;
    const double dy = (stroke.sourceY - dabs.first().y()) * fy;
    out = ogpInpaintUnionRoi(out, OgpRoi{out.left + dx, out.top + dy, out.right + dx, out.bottom + dy});
  }
  return out;
}

OgpInpaintWorkingRectPlan buildOgpInpaintWorkingRectPlan(const QList<OgpInpaintFaceReplaceContext>& contexts,
                                                         double fullH, double fullW,
                                                         const QList<OgpAiInpaintEdit>& priorEdits,
                                                         const RectD& selection,
                                                         const QList<OgpCloneStampStroke>& strokes, double previewH,
                                                         double previewW) {
  const double w = std::max(fullW, 1.0);
  const double h = std::max(fullH, 1.0);
  const double pw = previewW > 0 ? previewW : 1.0;
  const double ph = previewH > 0 ? previewH : 1.0;
  const double sx = pw / w;
  const double sy = ph / h;

  const OgpRoi selPreview = ogpInpaintClampRoi(workingRoiFromRect(selection), pw, ph);
  const OgpRoi selFull = workingRoiFromRect(ogpFullResRectFromPreviewAxis(workingRectFromRoi(selPreview), sx, sy));

  OgpRoi working = selFull;
  // The tests go against selFull, not the growing rectangle, so items do not chain: an edit that
  // only meets another edit widens nothing, and the order of the lists does not affect the
  // rectangle.
  for (const OgpInpaintFaceReplaceContext& c : contexts) {
    const std::optional<OgpRoi> paste = ogpInpaintFacePasteRoiFull(c, h, w);
    if (paste && ogpInpaintRoisIntersect(*paste, selFull)) working = ogpInpaintUnionRoi(working, *paste);
  }
  for (const OgpAiInpaintEdit& e : priorEdits) {
    const OgpRoi crop = ogpInpaintPriorAiCropFull(e);
    if (ogpInpaintRoisIntersect(crop, selFull)) working = ogpInpaintUnionRoi(working, crop);
  }
  for (const OgpCloneStampStroke& s : strokes) {
    const OgpRoi influence = ogpInpaintStrokeInfluenceFull(s, sx, sy);
    if (ogpInpaintRoisIntersect(influence, selFull)) working = ogpInpaintUnionRoi(working, influence);
  }
  const double m = kOgpInpaintWorkingMargin;
  working = ogpInpaintClampRoi(OgpRoi{working.left - m, working.top - m, working.right + m, working.bottom + m}, w, h);
  // On a 1000 × 1000 photo a 1000 × 800 box is kept, and 1000 × 801 turns into the whole photo.
  if ((working.right - working.left) * (working.bottom - working.top) > kOgpInpaintWholeImageShare * w * h) {
    working = OgpRoi{0, 0, w, h};
  }

  OgpInpaintWorkingRectPlan plan;
  plan.workingRect = workingRectFromRoi(working);
  // Starts from the raw selection, not selPreview, so a part outside the preview moves the box
  // instead of cutting it: 1900..2100 in a preview 2000 wide at scale 0.5 becomes 3600..4000,
  // where the clamped one gives 3800..4000.
  plan.snappedSelection =
      ogpSnapFullResRectToPreviewGrid(ogpFullResRectFromPreviewAxis(selection, sx, sy), h, w, 1 / sx, 1 / sy);
  // An item that lies only in the margin joins here although it did not widen the rectangle.
  for (const OgpInpaintFaceReplaceContext& c : contexts) {
    const std::optional<OgpRoi> paste = ogpInpaintFacePasteRoiFull(c, h, w);
    if (paste && ogpInpaintRoisIntersect(*paste, working)) plan.pairs << c.pair;
  }
  for (const OgpAiInpaintEdit& e : priorEdits) {
    if (ogpInpaintRoisIntersect(ogpInpaintPriorAiCropFull(e), working)) plan.priorEdits << e;
  }
  for (const OgpCloneStampStroke& s : strokes) {
    if (ogpInpaintRoisIntersect(ogpInpaintStrokeInfluenceFull(s, sx, sy), working)) plan.strokes << s;
  }
  plan.previewWidth = pw;
  plan.previewHeight = ph;
  return plan;
}

}  // namespace zv::ogp
