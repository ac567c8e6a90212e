#pragma once

#include <QList>
#include <QPointF>

#include <optional>

#include "data/optimal_group_photo/ogp_records.h"

namespace zv::ogp {

// Five landmarks of a face in image pixels. The first eye is always the one
// with the smaller x; each mouth corner belongs to its eye's side and may
// lack a coordinate.
struct OgpFaceLm5 {
  double firstEyeX = 0, firstEyeY = 0;
  double secondEyeX = 0, secondEyeY = 0;
  double noseX = 0, noseY = 0;
  std::optional<double> firstMouthX, firstMouthY;
  std::optional<double> secondMouthX, secondMouthY;

  bool hasBothMouthCorners() const { return firstMouthX && firstMouthY && secondMouthX && secondMouthY; }
};

// Derived from the eye line; absent when the eyes are under 6 px apart.
struct OgpEyeLineGeom {
  double eyeLineDeg = 0;     // |angle| of first→second eye, 0..180
  double noseAlongT = 0;     // nose projected on the eye line: 0 first eye, 1 second
  double noseDistRatio = 1;  // shorter over longer nose-to-eye distance
};

enum class OgpFacePoseKind { none, yaw, pitchUp, pitchDown, roll };

// Five-point sets. The stored set needs both eyes and the nose; the dense
// set needs exactly 106 landmarks.
std::optional<OgpFaceLm5> lm5FromStoredFivePoint(const OgpFaceModel& face);
std::optional<OgpFaceLm5> lm5From106(const OgpFaceModel& face);
QPointF avg106Point(const QList<QPointF>& points, const QList<int>& indices);
std::optional<OgpFaceLm5> ogpResolveFaceLm5ForPose(const OgpFaceModel& face);   // stored, else 106
std::optional<OgpFaceLm5> ogpResolveFaceLm5ForPitch(const OgpFaceModel& face);  // 106, else stored
// Stored, unless it is missing or lacks a mouth coordinate while 106 exist.
std::optional<OgpFaceLm5> ogpResolveFaceLm5(const OgpFaceModel& face);

// Measures of one set. Severities are on the stored head values' scale:
// 1.0 marks a clear pose.
std::optional<OgpEyeLineGeom> ogpEyeLineGeom(const OgpFaceLm5& lm);
std::optional<double> ogpFaceLm5NoseAlongT(const OgpFaceLm5& lm);
double ogpFaceLm5NoseAlongDev(const OgpFaceLm5& lm);  // |t - 0.5|, 0 without an eye line
std::optional<double> ogpFaceNoseOffsetOverEyeDist(const OgpFaceLm5& lm);
double ogpFaceLm5EyeRollDeg(const OgpFaceLm5& lm);
std::optional<double> ogpFaceLm5MouthRollDeg(const OgpFaceLm5& lm);
double ogpFaceLm5YawSeverity(const OgpFaceLm5& lm);
bool ogpFaceLm5SemiProfileYawLikely(const OgpFaceLm5& lm);
double ogpFaceLm5RollSeverity(const OgpFaceLm5& lm);  // 0 or at least 1
bool ogpFaceLm5HeadTiltLikely(const OgpFaceLm5& lm);
// Nose between eye midpoint (0) and mouth midpoint (1); needs both corners.
std::optional<double> ogpFaceLm5PitchNoseT(const OgpFaceLm5& lm);
bool ogpFaceLm5PitchMeasurable(const OgpFaceLm5& lm, bool bypassNeutral = false);
double ogpFaceLm5PitchUpSeverityInner(const OgpFaceLm5& lm, double minSeverity, bool bypassNeutral = false);
double ogpFaceLm5PitchDownSeverityInner(const OgpFaceLm5& lm, double minSeverity, bool bypassNeutral = false);
double ogpFaceLm5PitchUpSeverity(const OgpFaceLm5& lm);
double ogpFaceLm5PitchDownSeverity(const OgpFaceLm5& lm);
double ogpFaceLm5PitchUpSeverityRelaxed(const OgpFaceLm5& lm, bool bypassNeutral);
double ogpFaceLm5PitchDownSeverityRelaxed(const OgpFaceLm5& lm, bool bypassNeutral);

// Classification: yaw wins over roll, roll over pitch, up over down.
OgpFacePoseKind ogpFaceLm5PoseKind(const OgpFaceLm5& lm, const std::optional<OgpFaceLm5>& lmPitch);
OgpFacePoseKind ogpGeometryYawRollKind(const OgpFaceLm5& lm);
OgpFacePoseKind ogpGeomYawRollKindForFace(const OgpFaceModel& face);
// Stored head values take precedence over the landmark geometry.
OgpFacePoseKind ogpFacePoseKind(const OgpFaceModel& face);
bool ogpFaceHasPoseLandmarks(const OgpFaceModel& face);
bool ogpFaceHasReplaceLandmarks(const OgpFaceModel& face);
// Close enough in yaw, roll and pitch for the donor to be pasted directly.
bool ogpFacePairPoseSimilarForDirectReplace(const OgpFaceModel& target, const OgpFaceModel& donor);

}  // namespace zv::ogp
