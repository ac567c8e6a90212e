// Where a retouch stroke places its brush dabs. The stroke painter and the
// controller's region tests share these two, so a stroke touches a region
// exactly where it paints.
#pragma once

#include <QList>
#include <QPointF>

#include "data/optimal_group_photo/ogp_clone_stamp_stroke.h"

namespace zv::ogp {

// The stroke's points read two numbers at a time; a trailing odd number is
// ignored. Preview content pixels.
QList<QPointF> cloneStrokePoints(const OgpCloneStampStroke& stroke);

// Dab centres along the polyline, one every radius / 2 of path length,
// starting at the first point; the distance walked carries from segment to
// segment and segments of length 1e-6 or less are skipped. With a spacing of
// 1e-6 or less every point is a dab. Empty for no points.
QList<QPointF> cloneStrokeDabCenters(const QList<QPointF>& points, double radius);

}  // namespace zv::ogp
