// Which part of a group photo the engine fuses before an AI region edit is
// sent out, and which face replacements, earlier AI edits and retouch
// strokes take part: the selection grown by everything that reaches into
// it, plus a margin. Pure geometry, no state.
#pragma once

#include <QList>

#include <optional>

#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "data/optimal_group_photo/ogp_clone_stamp_stroke.h"
#include "data/optimal_group_photo/ogp_records.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "service/ai_image/ai_inpaint_crop_context.h"
#include "service/optimal_group_photo/ogp_smart_replace_region.h"

namespace zv::ogp {

// Full-resolution pixels added on every side of the working rectangle.
inline constexpr double kOgpInpaintWorkingMargin = 48;
// Above this share of the photo the whole photo is fused instead.
inline constexpr double kOgpInpaintWholeImageShare = 0.8;

// One replacement or expression edit of the photo, in blend order; no
// source for an expression edit.
struct OgpInpaintFaceReplaceContext {
  OgpReplacementPair pair;
  OgpFaceModel target;
  std::optional<OgpFaceModel> source;
};

struct OgpInpaintWorkingRectPlan {
  RectD workingRect;        // full resolution, inside the photo
  RectD snappedSelection;   // full resolution, on the preview grid
  QList<OgpReplacementPair> pairs;
  QList<OgpAiInpaintEdit> priorEdits;
  QList<OgpCloneStampStroke> strokes;
  double previewWidth = 1;
  double previewHeight = 1;
};

// `selection` in preview pixels (previewW × previewH), the photo W × H in
// full-resolution pixels; the lists keep their order. Sizes below 1 count as 1.
OgpInpaintWorkingRectPlan buildOgpInpaintWorkingRectPlan(const QList<OgpInpaintFaceReplaceContext>& contexts,
                                                         double fullH, double fullW,
                                                         const QList<OgpAiInpaintEdit>& priorEdits,
                                                         const RectD& selection,
                                                         const QList<OgpCloneStampStroke>& strokes, double previewH,
                                                         double previewW);

// The parts, for their own tests. Rectangles are left, top, right, bottom.
OgpRoi ogpInpaintClampRoi(const OgpRoi& r, double maxX, double maxY);
OgpRoi ogpInpaintUnionRoi(const OgpRoi& a, const OgpRoi& b);
// Touching edges do not meet.
bool ogpInpaintRoisIntersect(const OgpRoi& a, const OgpRoi& b);
// The smart-replace paste region, else the target's box, else none.
std::optional<OgpRoi> ogpInpaintFacePasteRoiFull(const OgpInpaintFaceReplaceContext& context, double fullH,
                                                 double fullW);
OgpRoi ogpInpaintPriorAiCropFull(const OgpAiInpaintEdit& edit);
// Full-resolution area a stroke paints over: a square of the brush's
// diameter at each dab, and for a clone stroke also where it copies from.
OgpRoi ogpInpaintStrokeInfluenceFull(const OgpCloneStampStroke& stroke, double sx, double sy);

}  // namespace zv::ogp
