// The area a smart face replacement pastes its 512 by 512 aligned face crop
// over, and which retouch strokes it paints over. The crop follows the
// engine's smart replacement: a square whose side is the larger extent of
// the face points along and across the eye-to-mouth axis times the crop
// scale, centred on the points and shifted side / 8 towards the forehead,
// turned like the donor face.
#pragma once

#include <QList>
#include <QPointF>

#include <array>
#include <optional>

#include "data/optimal_group_photo/ogp_clone_stamp_stroke.h"
#include "data/optimal_group_photo/ogp_records.h"

namespace zv::ogp {

// An axis-aligned rectangle; empty when left >= right or top >= bottom.
struct OgpRoi {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool isEmpty() const { return !(left < right) || !(top < bottom); }
  bool operator==(const OgpRoi&) const = default;
};

using OgpMat3 = std::array<std::array<double, 3>, 3>;

// The points a face is known by, in work-base pixels: its 106 landmarks,
// else its key points present (eyes, nose, mouth corners; used from 2 on),
// else the four corners of its box.
QList<QPointF> ogpFaceLandmarkPoints(const OgpFaceModel& face);

// Centre and side (pixels) and angle (radians, 0 for an upright face) of
// the aligned crop of `points` at `scale`.
struct OgpCropRect {
  QPointF centre;
  double side = 0;
  double angle = 0;
};
OgpCropRect ogpCropRectFromPoints(const QList<QPointF>& points, double scale);

// Crop pixels to work-base pixels: centre and side from `targetPoints`,
// angle from `anglePoints`; a scale of 1 or less counts as 1. A singular
// transform (never for a side above 0) gives the identity.
OgpMat3 ogpCropToImageTransform(const QList<QPointF>& targetPoints, const QList<QPointF>& anglePoints, double scale);

// The crop's corners mapped to the image, grown by 2 pixels, rounded outward
// and clamped to 0..W and 0..H; a side under 32 becomes the space left up
// to the edge, clamped to 1..32.
OgpRoi ogpPaddedCropRegion(const OgpMat3& cropToImage, qint64 height, qint64 width);

// The paste region of a replacement of `targetFace` in work-base pixels;
// none when the target has fewer than 2 points. The donor, when it has 2
// points or more, gives the angle. `cropScale` is normalised first.
std::optional<OgpRoi> ogpSmartReplacePasteRoiOriginal(qint64 height, qint64 width,
                                                      const std::optional<OgpFaceModel>& donorFace,
                                                      const OgpFaceModel& targetFace, std::optional<double> cropScale);
// The same scaled into the preview content of a W by H work base.
std::optional<OgpRoi> ogpSmartReplacePasteRoiPreview(qint64 height, qint64 width,
                                                     const std::optional<OgpFaceModel>& donorFace,
                                                     const OgpFaceModel& targetFace, std::optional<double> cropScale);

// Whether a dab centre of the stroke lies in the region grown by the
// stroke's radius (left/top inclusive, right/bottom exclusive).
bool ogpCloneStrokeIntersectsRoi(const OgpCloneStampStroke& stroke, const OgpRoi& region);
// The strokes that do not touch the region, in order; all of them for an
// empty region.
QList<OgpCloneStampStroke> ogpPruneCloneStrokesInRoi(const QList<OgpCloneStampStroke>& strokes, const OgpRoi& region);

}  // namespace zv::ogp
