/*
 * Brings a face's landmarks into one five-point form, measures yaw, roll and pitch on it and names
 * the strongest pose. The stored five points and the 106-point list each have a builder, and the
 * resolvers differ in which of the two they try first. Yaw and roll are read from the eye line,
 * pitch from the axis between eye midpoint and mouth midpoint. A failed measurement travels as an
 * empty optional, and the severity functions turn it into 0, so a 0 can mean either a neutral pose
 * or nothing to measure. No function keeps state, so call order matters only inside each one.
 */
#include "service/optimal_group_photo/ogp_face_landmark_geom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zv::ogp {
namespace {

// Also the shortest mouth line whose angle is trusted, not just the shortest eye line.
constexpr double kLmGeomMinEyeDistPx = 6.0;
constexpr double kLmGeomRollMinDeg = 11.0;
constexpr double kLmGeomPitchNeutralLow = 0.4;
constexpr double kLmGeomPitchNeutralHigh = 0.58;
constexpr double kLmGeomPitchMid = 0.49;
constexpr double kLmGeomPitchUpEdge = 0.32;
constexpr double kLmGeomPitchDownEdge = 0.66;

// One factor, so that a line drawn at a whole angle reads back as that angle.
double lmGeomDegrees(double radians) { return radians * (180.0 / std::numbers::pi); }

}  // namespace

std::optional<OgpFaceLm5> lm5FromStoredFivePoint(const OgpFaceModel& face) {
  // These test for presence, not for zero: a coordinate of 0 is valid. Mouth corners are not
  // required here, so a result may still lack them.
  if (!face.leftEyeX || !face.leftEyeY || !face.rightEyeX || !face.rightEyeY || !face.noseX || !face.noseY) {
    return std::nullopt;
  }
  OgpFaceLm5 lm;
  lm.noseX = *face.noseX;
  lm.noseY = *face.noseY;
  // Callers assume the first eye is the left one in the picture; some
  // detectors label the eyes from the person's point of view.
  if (*face.leftEyeX > *face.rightEyeX) {
    lm.firstEyeX = *face.rightEyeX;
    lm.firstEyeY = *face.rightEyeY;
    lm.secondEyeX = *face.leftEyeX;
    lm.secondEyeY = *face.leftEyeY;
    // The corners are copied as optionals without being read, so a missing coordinate stays
    // missing and moves along with its eye.
    lm.firstMouthX = face.rightMouthX;
    lm.firstMouthY = face.rightMouthY;
    lm.secondMouthX = face.leftMouthX;
    lm.secondMouthY = face.leftMouthY;
  } else {
    lm.firstEyeX = *face.leftEyeX;
    lm.firstEyeY = *face.leftEyeY;
    lm.secondEyeX = *face.rightEyeX;
    lm.secondEyeY = *face.rightEyeY;
    lm.firstMouthX = face.leftMouthX;
    lm.firstMouthY = face.leftMouthY;
    lm.secondMouthX = face.rightMouthX;
    lm.secondMouthY = face.rightMouthY;
  }
  return lm;
}

// Plain mean of the chosen points. An empty index list gives (0, 0) instead of dividing by zero;
// every index must lie within `points`, which is not checked here.
QPointF avg106Point(const QList<QPointF>& points, const QList<int>& indices) {
  double sx = 0, sy = 0;
  for (int i : indices) {
    sx += points[i].x();
    sy += points[i].y();
  }
  const double n = indices.isEmpty() ? 1.0 : double(indices.size());
  return {sx / n, sy / n};
}

std::optional<OgpFaceLm5> lm5From106(const OgpFaceModel& face) {
  // The fixed indices below reach up to 96, so a list of another length must be turned away before
  // any of them is read.
  if (!face.landmarks106 || face.landmarks106->size() != 106) return std::nullopt;
  const QList<QPointF>& p = *face.landmarks106;
  QList<int> eyeA, eyeB;
  // Ten points are averaged for each eye, which gives a centre to stand in for the single stored
  // eye point.
  for (int i = 33; i <= 42; ++i) eyeA << i;
  for (int i = 87; i <= 96; ++i) eyeB << i;
  const QPointF a = avg106Point(p, eyeA);
  const QPointF b = avg106Point(p, eyeB);
  QPointF mouthA = p[52], mouthB = p[61];
  OgpFaceLm5 lm;
  lm.noseX = p[86].x();
  lm.noseY = p[86].y();
  QPointF first = a, second = b;
  // Eyes and mouth corners have to swap together. Swapping only the eyes would pair each corner
  // with the wrong side and turn the mouth line around, and its angle is later compared with that
  // of the eye line.
  if (a.x() > b.x()) {
    std::swap(first, second);
    std::swap(mouthA, mouthB);
  }
  lm.firstEyeX = first.x();
  lm.firstEyeY = first.y();
  lm.secondEyeX = second.x();
  lm.secondEyeY = second.y();
  lm.firstMouthX = mouthA.x();
  lm.firstMouthY = mouthA.y();
  lm.secondMouthX = mouthB.x();
  lm.secondMouthY = mouthB.y();
  return lm;
}

std::optional<OgpFaceLm5> ogpResolveFaceLm5ForPose(const OgpFaceModel& face) {
  if (auto stored = lm5FromStoredFivePoint(face)) return stored;
  return lm5From106(face);
}

std::optional<OgpFaceLm5> ogpResolveFaceLm5ForPitch(const OgpFaceModel& face) {
  if (auto dense = lm5From106(face)) return dense;
  return lm5FromStoredFivePoint(face);
}

std::optional<OgpFaceLm5> ogpResolveFaceLm5(const OgpFaceModel& face) {
  auto stored = lm5FromStoredFivePoint(face);
  if (stored && stored->hasBothMouthCorners()) return stored;
  if (auto dense = lm5From106(face)) return dense;
  // Reached only without a dense set: the result is then the stored set lacking a mouth
  // coordinate, or nothing. Callers that need the mouth must still check `hasBothMouthCorners()`.
  return stored;
}

// Projects the nose on the line between the eyes. With eyes at (0, 0) and (64, 0) and the nose at
// x 32, `noseAlongT` is 64 * 32 / 4096 = 0.5, whatever the nose's y. Values below 0 or above 1
// occur when the nose lies beyond an eye.
std::optional<OgpEyeLineGeom> ogpEyeLineGeom(const OgpFaceLm5& lm) {
  const double dx = lm.secondEyeX - lm.firstEyeX;
  const double dy = lm.secondEyeY - lm.firstEyeY;
  const double d2 = dx * dx + dy * dy;
  // Besides dropping faces too small to measure, this keeps `d2` well above zero for the division
  // below. A distance of exactly 6 px is accepted.
  if (std::sqrt(d2) < kLmGeomMinEyeDistPx) return std::nullopt;
  OgpEyeLineGeom g;
  // The sign is dropped, so a tilt of -22 degrees and one of 22 degrees both give 22.
  g.eyeLineDeg = std::abs(lmGeomDegrees(std::atan2(dy, dx)));
  g.noseAlongT = (dx * (lm.noseX - lm.firstEyeX) + dy * (lm.noseY - lm.firstEyeY)) / d2;
  const double dL = std::hypot(lm.noseX - lm.firstEyeX, lm.noseY - lm.firstEyeY);
  const double dR = std::hypot(lm.secondEyeX - lm.noseX, lm.secondEyeY - lm.noseY);
  const double longer = std::max(dL, dR);
  g.noseDistRatio = longer >= 1 ? std::min(dL, dR) / longer : 1.0;
  return g;
}

std::optional<double> ogpFaceLm5NoseAlongT(const OgpFaceLm5& lm) {
  const auto g = ogpEyeLineGeom(lm);
  if (!g) return std::nullopt;
  return g->noseAlongT;
}

// Without an eye line the 0 reads like a perfectly centred nose. Use
// `ogpFaceNoseOffsetOverEyeDist` where the two cases must be told apart; otherwise it yields the
// same number.
double ogpFaceLm5NoseAlongDev(const OgpFaceLm5& lm) {
  const auto t = ogpFaceLm5NoseAlongT(lm);
  return t ? std::abs(*t - 0.5) : 0.0;
}

std::optional<double> ogpFaceNoseOffsetOverEyeDist(const OgpFaceLm5& lm) {
  const auto t = ogpFaceLm5NoseAlongT(lm);
  if (!t) return std::nullopt;
  return std::abs(*t - 0.5);
}

double ogpFaceLm5EyeRollDeg(const OgpFaceLm5& lm) {
  const auto g = ogpEyeLineGeom(lm);
  return g ? g->eyeLineDeg : 0.0;
}

// The corners keep the order of the eyes rather than their own x order, so the angle can exceed 90
// degrees when they lie the other way round.
std::optional<double> ogpFaceLm5MouthRollDeg(const OgpFaceLm5& lm) {
  if (!lm.hasBothMouthCorners()) return std::nullopt;
  const double mdx = *lm.secondMouthX - *lm.firstMouthX;
  const double mdy = *lm.secondMouthY - *lm.firstMouthY;
  if (std::hypot(mdx, mdy) < kLmGeomMinEyeDistPx) return std::nullopt;
  return std::abs(lmGeomDegrees(std::atan2(mdy, mdx)));
}

// Needs an off-centre nose and clearly unequal nose-to-eye distances. For eyes 64 px apart and t =
// 0.3, a nose on the eye line gives a ratio of 0.3 / 0.7 = 0.43 and qualifies; 32 px below the
// line the distances are about 37 and 55 px, the ratio is 0.68, and it does not.
bool ogpFaceLm5SemiProfileYawLikely(const OgpFaceLm5& lm) {
  const auto g = ogpEyeLineGeom(lm);
  if (!g) return false;
  const double dev = std::abs(g->noseAlongT - 0.5);
  return (g->noseAlongT < 0.39 || g->noseAlongT > 0.61) && g->noseDistRatio < 0.6 && dev >= 0.11;
}

// The offset from the middle is scaled so that 0.15 gives 1.0: t = 0.3 is 0.2 off and scores 1.33.
// A smaller offset counts only with unequal distances: at 0.12 off and a ratio of 0.55, `s` starts
// at 0.9 and the semi-profile test lifts it to 1.0.
double ogpFaceLm5YawSeverity(const OgpFaceLm5& lm) {
  const auto g = ogpEyeLineGeom(lm);
  if (!g) return 0.0;
  const double t = g->noseAlongT;
  const double dev = std::abs(t - 0.5);
  double s = 0.0;
  if (dev >= 0.15) {
    s = dev / 0.15;
  } else if (dev >= 0.11 && g->noseDistRatio < 0.6) {
    s = 0.9;
  }
  if (ogpFaceLm5SemiProfileYawLikely(lm)) s = std::max(s, 1.0);
  if (t < 0.05 || t > 0.95) s = std::max(s, 1.0);
  return s;
}

double ogpFaceLm5RollSeverity(const OgpFaceLm5& lm) {
  const auto g = ogpEyeLineGeom(lm);
  // A nose 0.15 or more off the middle already scores as yaw, so the tilt of such an eye line is
  // not counted as roll.
  if (!g || g->eyeLineDeg < kLmGeomRollMinDeg || std::abs(g->noseAlongT - 0.5) >= 0.15) return 0.0;
  // A mouth line that disagrees means the eye line tilts for another reason
  // (a turned face, a detector slip), not because the head leans.
  if (const auto mouth = ogpFaceLm5MouthRollDeg(lm); mouth && std::abs(*mouth - g->eyeLineDeg) > 14) return 0.0;
  // An eye line of 22 degrees gives 2.0. When the mouth angle cannot be measured, the eye line
  // alone has decided.
  return g->eyeLineDeg / kLmGeomRollMinDeg;
}

// Looks at the eye line only. It can therefore be true where `ogpFaceLm5RollSeverity` returns 0
// because of the nose or the mouth.
bool ogpFaceLm5HeadTiltLikely(const OgpFaceLm5& lm) {
  const double dx = lm.secondEyeX - lm.firstEyeX;
  const double dy = lm.secondEyeY - lm.firstEyeY;
  if (std::hypot(dx, dy) < kLmGeomMinEyeDistPx) return false;
  return std::abs(lmGeomDegrees(std::atan2(dy, dx))) >= kLmGeomRollMinDeg;
}

// Projecting on the eye-to-mouth axis instead of using plain y keeps the value the same when the
// whole face is rotated in the picture. With the eye midpoint at y 0, the mouth midpoint at y 64
// and the nose at y 16 straight between them, the result is 0.25.
std::optional<double> ogpFaceLm5PitchNoseT(const OgpFaceLm5& lm) {
  if (!lm.hasBothMouthCorners()) return std::nullopt;
  const double ex = (lm.firstEyeX + lm.secondEyeX) / 2, ey = (lm.firstEyeY + lm.secondEyeY) / 2;
  const double mx = (*lm.firstMouthX + *lm.secondMouthX) / 2, my = (*lm.firstMouthY + *lm.secondMouthY) / 2;
  const double vx = mx - ex, vy = my - ey;
  const double v2 = vx * vx + vy * vy;
  // `v2` is a squared length, so 64 stands for 8 px.
  if (v2 < 64) return std::nullopt;
  return ((lm.noseX - ex) * vx + (lm.noseY - ey) * vy) / v2;
}

bool ogpFaceLm5PitchMeasurable(const OgpFaceLm5& lm, bool bypassNeutral) {
  const auto tp = ogpFaceLm5PitchNoseT(lm);
  if (!tp) return false;
  if (!bypassNeutral && *tp >= kLmGeomPitchNeutralLow && *tp <= kLmGeomPitchNeutralHigh) return false;
  // Turning and tilting shift the nose too, so pitch is read only from nearly frontal, level
  // faces. Without an eye line the offset is 0 and the angle test is skipped, so such a face can
  // still pass.
  if (ogpFaceLm5NoseAlongDev(lm) >= 0.1) return false;
  if (const auto g = ogpEyeLineGeom(lm); g && g->eyeLineDeg >= 6) return false;
  return true;
}

double ogpFaceLm5PitchUpSeverityInner(const OgpFaceLm5& lm, double minSeverity, bool bypassNeutral) {
  if (!ogpFaceLm5PitchMeasurable(lm, bypassNeutral)) return 0.0;
  // The dereference relies on the check above, which returns true only if this same call gave a
  // value. At 0.25 the severity is 0.24 / 0.17, about 1.41.
  const double tp = *ogpFaceLm5PitchNoseT(lm);
  if (tp > kLmGeomPitchUpEdge) return 0.0;
  const double s = (kLmGeomPitchMid - tp) / (kLmGeomPitchMid - kLmGeomPitchUpEdge);
  return s >= minSeverity ? s : 0.0;
}

double ogpFaceLm5PitchDownSeverityInner(const OgpFaceLm5& lm, double minSeverity, bool bypassNeutral) {
  if (!ogpFaceLm5PitchMeasurable(lm, bypassNeutral)) return 0.0;
  const double tp = *ogpFaceLm5PitchNoseT(lm);
  if (tp < kLmGeomPitchDownEdge) return 0.0;
  const double s = (tp - kLmGeomPitchMid) / (kLmGeomPitchDownEdge - kLmGeomPitchMid);
  return s >= minSeverity ? s : 0.0;
}

double ogpFaceLm5PitchUpSeverity(const OgpFaceLm5& lm) { return ogpFaceLm5PitchUpSeverityInner(lm, 1.0); }
double ogpFaceLm5PitchDownSeverity(const OgpFaceLm5& lm) { return ogpFaceLm5PitchDownSeverityInner(lm, 1.0); }

double ogpFaceLm5PitchUpSeverityRelaxed(const OgpFaceLm5& lm, bool bypassNeutral) {
  return ogpFaceLm5PitchUpSeverityInner(lm, 0.75, bypassNeutral);
}

double ogpFaceLm5PitchDownSeverityRelaxed(const OgpFaceLm5& lm, bool bypassNeutral) {
  return ogpFaceLm5PitchDownSeverityInner(lm, 0.75, bypassNeutral);
}

// Yaw and roll come from `lm`, pitch from `lmPitch` when given. An `lm` without an eye line ends
// in `none` before pitch is tried, even if `lmPitch` could be measured.
OgpFacePoseKind ogpFaceLm5PoseKind(const OgpFaceLm5& lm, const std::optional<OgpFaceLm5>& lmPitch) {
  const auto g = ogpEyeLineGeom(lm);
  if (!g) return OgpFacePoseKind::none;
  if (ogpFaceLm5YawSeverity(lm) >= 0.75) return OgpFacePoseKind::yaw;
  if (ogpFaceLm5RollSeverity(lm) >= 1 && g->eyeLineDeg >= kLmGeomRollMinDeg && std::abs(g->noseAlongT - 0.5) < 0.15) {
    return OgpFacePoseKind::roll;
  }
  const OgpFaceLm5& p = lmPitch ? *lmPitch : lm;
  const double up = ogpFaceLm5PitchUpSeverity(p);
  const double down = ogpFaceLm5PitchDownSeverity(p);
  if (up >= 1 && up >= down) return OgpFacePoseKind::pitchUp;
  if (down >= 1) return OgpFacePoseKind::pitchDown;
  return OgpFacePoseKind::none;
}

// A result of `none` says only that neither yaw nor roll was found; pitch is left to the caller.
OgpFacePoseKind ogpGeometryYawRollKind(const OgpFaceLm5& lm) {
  const auto g = ogpEyeLineGeom(lm);
  if (!g) return OgpFacePoseKind::none;
  if (ogpFaceLm5YawSeverity(lm) >= 0.72) return OgpFacePoseKind::yaw;
  if (ogpFaceLm5RollSeverity(lm) >= 0.9 && g->eyeLineDeg >= kLmGeomRollMinDeg &&
      std::abs(g->noseAlongT - 0.5) < 0.15) {
    return OgpFacePoseKind::roll;
  }
  return OgpFacePoseKind::none;
}

OgpFacePoseKind ogpGeomYawRollKindForFace(const OgpFaceModel& face) {
  // One stored value is enough to switch the geometry off: a stored yaw of 0.1 without a roll
  // gives `none`, however tilted the landmarks are. Despite their names, the stored fields are
  // compared on the severity scale, not in degrees.
  if (!face.headYawDeg && !face.headRollDeg) {
    const auto lm = ogpResolveFaceLm5ForPose(face);
    return lm ? ogpGeometryYawRollKind(*lm) : OgpFacePoseKind::none;
  }
  if (face.headYawDeg && *face.headYawDeg >= 0.72) return OgpFacePoseKind::yaw;
  if (face.headRollDeg && *face.headRollDeg >= 0.9) return OgpFacePoseKind::roll;
  return OgpFacePoseKind::none;
}

OgpFacePoseKind ogpFacePoseKind(const OgpFaceModel& face) {
  // The stored pitch decides which path is taken. Without it, stored yaw and roll are not
  // consulted here and the landmarks settle the pose alone.
  if (face.headPitchDeg) {
    const double pitch = *face.headPitchDeg;
    // The sign carries the direction: positive is raised, negative is lowered.
    const OgpFacePoseKind pitchKind = pitch >= 1    ? OgpFacePoseKind::pitchUp
                                      : pitch <= -1 ? OgpFacePoseKind::pitchDown
                                                    : OgpFacePoseKind::none;
    const OgpFacePoseKind yawRoll = ogpGeomYawRollKindForFace(face);
    return yawRoll != OgpFacePoseKind::none ? yawRoll : pitchKind;
  }
  const auto lm = ogpResolveFaceLm5ForPose(face);
  if (!lm) return OgpFacePoseKind::none;
  return ogpFaceLm5PoseKind(*lm, ogpResolveFaceLm5ForPitch(face));
}

// Presence is enough: a stored head value of 0 counts, and the mouth corners are not needed.
bool ogpFaceHasPoseLandmarks(const OgpFaceModel& face) {
  if (face.headPitchDeg || face.headYawDeg || face.headRollDeg) return true;
  return ogpResolveFaceLm5ForPose(face).has_value() || ogpResolveFaceLm5ForPitch(face).has_value();
}

bool ogpFaceHasReplaceLandmarks(const OgpFaceModel& face) {
  const auto lm = ogpResolveFaceLm5(face);
  return lm && lm->hasBothMouthCorners();
}

bool ogpFacePairPoseSimilarForDirectReplace(const OgpFaceModel& target, const OgpFaceModel& donor) {
  const auto a = ogpResolveFaceLm5ForPose(target);
  const auto b = ogpResolveFaceLm5ForPose(donor);
  if (!a || !b) return false;
  if (std::abs(ogpFaceLm5NoseAlongDev(*a) - ogpFaceLm5NoseAlongDev(*b)) > 0.08) return false;
  if (std::abs(ogpFaceLm5EyeRollDeg(*a) - ogpFaceLm5EyeRollDeg(*b)) > 6) return false;
  const auto pa = ogpResolveFaceLm5ForPitch(target);
  const auto pb = ogpResolveFaceLm5ForPitch(donor);
  const auto ta = pa ? ogpFaceLm5PitchNoseT(*pa) : std::nullopt;
  const auto tb = pb ? ogpFaceLm5PitchNoseT(*pb) : std::nullopt;
  // Raw positions are compared, without the neutral band, so two ordinary frontal faces can match
  // as well. If only one face has a position the pair is refused; if neither has, yaw and roll
  // alone have decided.
  if (ta && tb) return std::abs(*ta - *tb) <= 0.12;
  return !ta && !tb;
}

}  // namespace zv::ogp
