#pragma once

#include <QList>

#include <optional>

#include "data/optimal_group_photo/ogp_expression_edit.h"
#include "data/optimal_group_photo/ogp_records.h"
#include "service/optimal_group_photo/ogp_face_landmark_geom.h"
#include "service/optimal_group_photo/ogp_face_mark_issue.h"

namespace zv::ogp {

// The defects an automatic edit repairs: all marked defects, plus a raised or
// lowered head found with the relaxed thresholds (closed eyes bypass the
// neutral band, where an open-eyed head would read as level).
QList<OgpFaceMarkIssue> ogpFaceAutoEditDefectIssues(const OgpFaceModel& face);

// Controls that open closed eyes and turn the head back to the camera. Null
// without a stored left-eye x, without exactly 106 landmarks, or without a
// defect. Every value but crop_factor lies in -20..20; crop_factor is the
// normalised crop scale.
std::optional<OgpExpressionControls> ogpAutoExpressionControlsForFace(const OgpFaceModel& face, double cropScale);

double ogpAutoExprClamp(double x);
double ogpAutoExprBlinkFromClosedEye(const OgpFaceModel& face);  // 10..12.5
// issue is pitchUp or pitchDown; negative turns a raised head down.
double ogpAutoExprPitchFromIssue(OgpFaceMarkIssue issue, const OgpFaceModel& face,
                                 const std::optional<OgpFaceLm5>& lmPitch, bool bypassNeutral);
double ogpAutoExprYawFromIssue(const std::optional<OgpFaceLm5>& lm);
double ogpAutoExprYawFromGeometry(const OgpFaceLm5& lm);
double ogpAutoExprRollFromIssue(const std::optional<OgpFaceLm5>& lm);
double ogpAutoExprRollFromGeometry(const OgpFaceLm5& lm);

}  // namespace zv::ogp
