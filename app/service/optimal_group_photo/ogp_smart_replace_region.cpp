/*
 * Works out which rectangle a pasted face crop covers and drops the strokes that reach into it. A
 * face becomes a list of points, the points a turned square, the square a crop-to-image matrix,
 * and the matrix the bounding box of its mapped corners. The preview variant scales that box, and
 * the stroke functions test dab centres against a box. Nothing here converts units for them, so
 * stroke and box have to be in the same pixels.
 */
#include "service/optimal_group_photo/ogp_smart_replace_region.h"

#include <algorithm>
#include <cmath>

#include "data/optimal_group_photo/ogp_defaults.h"
#include "service/optimal_group_photo/ogp_clone_stroke_geometry.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"

namespace zv::ogp {

namespace {

constexpr double kOgpRoiCropSide = 512;

QPointF ogpRoiMid(QPointF a, QPointF b) { return (a + b) / 2; }

QPointF ogpRoiMean(const QList<QPointF>& points, std::initializer_list<int> indexes) {
  QPointF sum;
  for (int i : indexes) sum += points[i];
  return sum / double(indexes.size());
}

// Upper and lower reference points of the eye-to-mouth axis.
std::pair<QPointF, QPointF> ogpRoiReferencePoints(const QList<QPointF>& p) {
  // These indexes are tied to the 106-point layout, so the exact count is tested before any is
  // read.
  if (p.size() == 106) {
    return {ogpRoiMid(ogpRoiMean(p, {33, 35, 40, 39}), ogpRoiMean(p, {87, 89, 94, 93})), ogpRoiMid(p[52], p[61])};
  }
  if (p.size() < 2) return {QPointF(0, 0), QPointF(0, 1)};
  const QPointF p0 = ogpRoiMid(p[0], p[1]);
  if (p.size() >= 3) return {p0, p[2]};
  // Two points give no lower end, so it is set below their midpoint: points 100 apart in x put it
  // 35 lower.
  return {p0, QPointF(p0.x(), p0.y() + 0.35 * std::abs(p[1].x() - p[0].x()))};
}

// Adjugate divided by the determinant; c00, c01 and c02 are first-row cofactors and land in the
// first column because the adjugate is transposed.
OgpMat3 ogpRoiInvert(const OgpMat3& m) {
  const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  if (std::abs(det) < 1e-12) return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  OgpMat3 r;
  r[0] = {c00, m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][1] * m[1][2] - m[0][2] * m[1][1]};
  r[1] = {c01, m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][2] * m[1][0] - m[0][0] * m[1][2]};
  r[2] = {c02, m[0][1] * m[2][0] - m[0][0] * m[2][1], m[0][0] * m[1][1] - m[0][1] * m[1][0]};
  for (auto& row : r)
    for (double& v : row) v /= det;
  return r;
}

}  // namespace

QList<QPointF> ogpFaceLandmarkPoints(const OgpFaceModel& face) {
  if (face.landmarks106 && face.landmarks106->size() == 106) return *face.landmarks106;
  QList<QPointF> points;
  // Order matters: ogpRoiReferencePoints takes the first two as the upper pair and the third as
  // the lower end.
  const std::pair<const std::optional<double>*, const std::optional<double>*> keys[] = {
      {&face.leftEyeX, &face.leftEyeY},     {&face.rightEyeX, &face.rightEyeY},
      {&face.noseX, &face.noseY},           {&face.leftMouthX, &face.leftMouthY},
      {&face.rightMouthX, &face.rightMouthY}};
  for (const auto& [x, y] : keys) {
    if (x->has_value() && y->has_value()) points << QPointF(**x, **y);
  }
  if (points.size() >= 2) return points;
  return {QPointF(face.x, face.y), QPointF(face.x + face.width, face.y),
          QPointF(face.x + face.width, face.y + face.height), QPointF(face.x, face.y + face.height)};
}

OgpCropRect ogpCropRectFromPoints(const QList<QPointF>& points, double scale) {
  const auto [p0, p1] = ogpRoiReferencePoints(points);
  const QPointF d = p1 - p0;
  const double length = std::hypot(d.x(), d.y());
  // Coinciding reference points give no direction, so the axis falls back to straight down.
  const QPointF u = length > 0.001 ? d / length : QPointF(0, 1);
  // acos yields the size and u.x the sign: an axis of (0.6, 0.8) gives -0.6435. The clamp keeps
  // rounding just past 1 from producing NaN.
  double angle = std::acos(std::clamp(u.y(), -1.0, 1.0));
  if (u.x() > 0) angle = -angle;
  QPointF c;
  for (const QPointF& q : points) c += q;
  c /= double(std::max<qsizetype>(points.size(), 1));
  double minA = 0, maxA = 0, minB = 0, maxB = 0;
  bool first = true;
  for (const QPointF& q : points) {
    // a runs across the axis and b along it, so the extents are measured in the turned frame and
    // not in image x and y.
    const double a = (q.x() - c.x()) * u.y() - (q.y() - c.y()) * u.x();
    const double b = (q.x() - c.x()) * u.x() + (q.y() - c.y()) * u.y();
    if (first) {
      minA = maxA = a;
      minB = maxB = b;
      first = false;
    }
    minA = std::min(minA, a), maxA = std::max(maxA, a);
    minB = std::min(minB, b), maxB = std::max(maxB, b);
  }
  const double side = std::max(maxA - minA, maxB - minB) * scale;
  const double ma = (minA + maxA) / 2, mb = (minB + maxB) / 2;
  // The middle of the extents is turned back to image axes, then moved against the axis by an
  // eighth of the side: an upright face with side 400 moves up 50.
  const QPointF centre(c.x() + u.y() * ma + u.x() * mb - 0.125 * side * u.x(),
                       c.y() - u.x() * ma + u.y() * mb - 0.125 * side * u.y());
  return {centre, side, angle};
}

OgpMat3 ogpCropToImageTransform(const QList<QPointF>& targetPoints, const QList<QPointF>& anglePoints, double scale) {
  const double s = scale > 1 ? scale : 1;
  const OgpCropRect rect = ogpCropRectFromPoints(targetPoints, s);
  // Only the angle of this second rectangle is used; its size and position do not matter.
  const double angle = ogpCropRectFromPoints(anglePoints, s).angle;
  // A side of 0 gives k = 0 and a singular matrix, which ogpRoiInvert answers with the identity.
  const double k = rect.side > 0 ? kOgpRoiCropSide / rect.side : 0;
  const double cs = std::cos(angle), sn = std::sin(angle);
  const double half = kOgpRoiCropSide / 2;
  // Turns and scales about the rectangle's centre, which lands on (256, 256) in the crop.
  const OgpMat3 imageToCrop{{{k * cs, k * sn, half - k * (cs * rect.centre.x() + sn * rect.centre.y())},
                             {-k * sn, k * cs, half - k * (-sn * rect.centre.x() + cs * rect.centre.y())},
                             {0, 0, 1}}};
  return ogpRoiInvert(imageToCrop);
}

OgpRoi ogpPaddedCropRegion(const OgpMat3& m, qint64 height, qint64 width) {
  const double W = double(width), H = double(height);
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool first = true;
  for (const QPointF corner : {QPointF(0, 0), QPointF(kOgpRoiCropSide, 0), QPointF(kOgpRoiCropSide, kOgpRoiCropSide),
                               QPointF(0, kOgpRoiCropSide)}) {
    const double x = m[0][0] * corner.x() + m[0][1] * corner.y() + m[0][2];
    const double y = m[1][0] * corner.x() + m[1][1] * corner.y() + m[1][2];
    if (first) {
      minX = maxX = x;
      minY = maxY = y;
      first = false;
    }
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  // The identity on a 4000 by 3000 image gives corners at 0 and 512, grown to -2 and 514, then
  // clamped to 0 and 514.
  const double left = std::clamp(std::floor(minX - 2), 0.0, W);
  const double right = std::clamp(std::ceil(maxX + 2), 0.0, W);
  const double top = std::clamp(std::floor(minY - 2), 0.0, H);
  const double bottom = std::clamp(std::ceil(maxY + 2), 0.0, H);
  double w = std::max(0.0, right - left);
  double h = std::max(0.0, bottom - top);
  // Widened to the right, since left stays put: 100 to 110 becomes 100 to 132, but 20 left to the
  // edge stays 20.
  if (w < 32) w = std::clamp(W - left, 1.0, 32.0);
  if (h < 32) h = std::clamp(H - top, 1.0, 32.0);
  return {left, top, left + w, top + h};
}

std::optional<OgpRoi> ogpSmartReplacePasteRoiOriginal(qint64 height, qint64 width,
                                                      const std::optional<OgpFaceModel>& donorFace,
                                                      const OgpFaceModel& targetFace, std::optional<double> cropScale) {
  const double scale = ogpNormalizeCropScale(cropScale);
  const QList<QPointF> target = ogpFaceLandmarkPoints(targetFace);
  if (target.size() < 2) return std::nullopt;
  QList<QPointF> angle = donorFace ? ogpFaceLandmarkPoints(*donorFace) : QList<QPointF>{};
  if (angle.size() < 2) angle = target;
  return ogpPaddedCropRegion(ogpCropToImageTransform(target, angle, scale), std::max<qint64>(height, 1),
                             std::max<qint64>(width, 1));
}

std::optional<OgpRoi> ogpSmartReplacePasteRoiPreview(qint64 height, qint64 width,
                                                     const std::optional<OgpFaceModel>& donorFace,
                                                     const OgpFaceModel& targetFace, std::optional<double> cropScale) {
  const std::optional<OgpRoi> roi = ogpSmartReplacePasteRoiOriginal(height, width, donorFace, targetFace, cropScale);
  if (!roi) return std::nullopt;
  // Repeats the floor of 1 used for the region, which also keeps the divisions below from dividing
  // by zero.
  const qint64 w = std::max<qint64>(width, 1), h = std::max<qint64>(height, 1);
  const QSizeF preview = ogpPreviewContentSize(w, h);
  const double sx = preview.width() / double(w), sy = preview.height() / double(h);
  return OgpRoi{roi->left * sx, roi->top * sy, roi->right * sx, roi->bottom * sy};
}

bool ogpCloneStrokeIntersectsRoi(const OgpCloneStampStroke& stroke, const OgpRoi& region) {
  const QList<QPointF> points = cloneStrokePoints(stroke);
  if (points.isEmpty()) return false;
  const double r = stroke.brushRadius;
  // Growing the box stands in for a circle test and is wider at the corners: with radius 10, a
  // centre 9 left of and 9 above the top left corner counts though it is 12.7 away.
  const OgpRoi grown{region.left - r, region.top - r, region.right + r, region.bottom + r};
  for (const QPointF& p : cloneStrokeDabCenters(points, r)) {
    if (grown.left <= p.x() && p.x() < grown.right && grown.top <= p.y() && p.y() < grown.bottom) return true;
  }
  return false;
}

QList<OgpCloneStampStroke> ogpPruneCloneStrokesInRoi(const QList<OgpCloneStampStroke>& strokes, const OgpRoi& region) {
  // An empty region has to leave early: grown by a radius it could gain area and catch strokes
  // near it.
  if (strokes.isEmpty() || region.isEmpty()) return strokes;
  QList<OgpCloneStampStroke> kept;
  for (const OgpCloneStampStroke& s : strokes) {
    if (!ogpCloneStrokeIntersectsRoi(s, region)) kept << s;
  }
  return kept;
}

}  // namespace zv::ogp
