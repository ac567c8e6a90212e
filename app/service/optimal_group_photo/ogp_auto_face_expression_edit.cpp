/*
 * Turns the defects found on a face into control values for an automatic expression edit.
 * ogpAutoExpressionControlsForFace first collects the issues, then sizes pitch, yaw, roll and
 * blink from stored measurements or landmarks, with fixed values where neither gives a usable
 * answer. Measured head turns are signed to oppose the pose. The functions share no changing
 * state.
 */
#include "service/optimal_group_photo/ogp_auto_face_expression_edit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/optimal_group_photo/ogp_defaults.h"

namespace zv::ogp {
namespace {

// The fixed fallbacks 13, 12 and 11 are returned without a clamp, so they have to stay inside this
// limit themselves.
constexpr double kAutoExprLimit = 20.0;

// Strength of a head turn for a pose severity: the severity band 0.75..1.5
// maps to 8.25..16.5, kept within 8..20.
double autoExprPitchStrength(double severity) {
  return std::clamp(std::clamp(severity, 0.75, 1.5) * 20.0 * 0.55, 8.0, 20.0);
}

bool autoExprHasUsableLandmarks(const OgpFaceModel& face) {
  return face.leftEyeX.has_value() && face.landmarks106 && face.landmarks106->size() == 106;
}

}  // namespace

double ogpAutoExprClamp(double x) { return std::clamp(x, -kAutoExprLimit, kAutoExprLimit); }

QList<OgpFaceMarkIssue> ogpFaceAutoEditDefectIssues(const OgpFaceModel& face) {
  QList<OgpFaceMarkIssue> issues = ogpFaceAllDefectIssues(face);
  // A pitch already marked is kept as it is; the relaxed test below adds at most one direction,
  // and up wins a tie.
  if (issues.contains(OgpFaceMarkIssue::pitchUp) || issues.contains(OgpFaceMarkIssue::pitchDown)) return issues;
  const auto lmPitch = ogpResolveFaceLm5ForPitch(face);
  if (!lmPitch) return issues;
  const double up = ogpFaceLm5PitchUpSeverityRelaxed(*lmPitch, face.hasClosedEye);
  const double down = ogpFaceLm5PitchDownSeverityRelaxed(*lmPitch, face.hasClosedEye);
  if (up >= 0.75 && up >= down) {
    issues << OgpFaceMarkIssue::pitchUp;
  } else if (down >= 0.75) {
    issues << OgpFaceMarkIssue::pitchDown;
  }
  return issues;
}

double ogpAutoExprBlinkFromClosedEye(const OgpFaceModel& face) {
  // Openness 0.1 gives 0.9 x 2.5 + 10 = 12.25; an unknown openness counts as half closed and gives
  // 11.25.
  const double v = face.minEyeOpenProb ? std::clamp(1.0 - *face.minEyeOpenProb, 0.0, 1.0) : 0.5;
  return ogpAutoExprClamp(v * 2.5 + 10.0);
}

double ogpAutoExprPitchFromIssue(OgpFaceMarkIssue issue, const OgpFaceModel& face,
                                 const std::optional<OgpFaceLm5>& lmPitch, bool bypassNeutral) {
  const bool up = issue == OgpFaceMarkIssue::pitchUp;
  // The stored angle counts when it is at least 0.75 in size and agrees with the issue's
  // direction; otherwise the landmarks decide. Its size goes in as the severity, so 1.2 gives 13.2
  // and 3.0 is capped at 16.5.
  if (face.headPitchDeg && std::abs(*face.headPitchDeg) >= 0.75) {
    const double p = *face.headPitchDeg;
    if (up && p > 0) return ogpAutoExprClamp(-autoExprPitchStrength(std::abs(p)));
    if (!up && p < 0) return ogpAutoExprClamp(autoExprPitchStrength(std::abs(p)));
  }
  if (lmPitch) {
    const double s = up ? ogpFaceLm5PitchUpSeverityRelaxed(*lmPitch, bypassNeutral)
                        : ogpFaceLm5PitchDownSeverityRelaxed(*lmPitch, bypassNeutral);
    if (s >= 0.75) return ogpAutoExprClamp(up ? -autoExprPitchStrength(s) : autoExprPitchStrength(s));
  }
  return up ? -13.0 : 13.0;
}

double ogpAutoExprYawFromGeometry(const OgpFaceLm5& lm) {
  const auto t = ogpFaceLm5NoseAlongT(lm);
  if (!t) return 0.0;
  const double dev = std::abs(*t - 0.5);
  // The gain grows with the deviation: t = 0.3 gives 0.2 x 52 = 10.4, while t = 0.45 gives 0.05 x
  // 36 = 1.8, which ogpAutoExprYawFromIssue replaces with 12.
  const double gain = dev >= 0.15 ? 52.0 : dev >= 0.11 ? 44.0 : 36.0;
  return ogpAutoExprClamp((0.5 - *t) * gain);
}

double ogpAutoExprYawFromIssue(const std::optional<OgpFaceLm5>& lm) {
  if (!lm) return 12.0;
  const double y = ogpAutoExprYawFromGeometry(*lm);
  // Too small a turn to read a direction from: a fixed nudge is better.
  return std::abs(y) >= 2.0 ? y : 12.0;
}

double ogpAutoExprRollFromGeometry(const OgpFaceLm5& lm) {
  const double dx = lm.secondEyeX - lm.firstEyeX;
  const double dy = lm.secondEyeY - lm.firstEyeY;
  // With the eyes this close together a small landmark error swings the angle widely, so the fixed
  // turn is used.
  if (std::hypot(dx, dy) < 6.0) return -11.0;
  const double a = std::atan2(dy, dx) * (180.0 / std::numbers::pi);
  if (std::abs(a) < 0.5) return -11.0;
  const double sign = a > 0 ? 1.0 : -1.0;
  // Turns against the tilt by at least 11: a tilt of 7 gives -11, -15 gives 15, and 30 is clamped
  // to -20.
  return ogpAutoExprClamp(-sign * std::max(std::abs(a), 11.0));
}

double ogpAutoExprRollFromIssue(const std::optional<OgpFaceLm5>& lm) {
  return lm ? ogpAutoExprRollFromGeometry(*lm) : -11.0;
}

std::optional<OgpExpressionControls> ogpAutoExpressionControlsForFace(const OgpFaceModel& face, double cropScale) {
  if (!autoExprHasUsableLandmarks(face)) return std::nullopt;
  const QList<OgpFaceMarkIssue> issues = ogpFaceAutoEditDefectIssues(face);
  if (issues.isEmpty()) return std::nullopt;
  const auto lmPose = ogpResolveFaceLm5ForPose(face);
  const auto lmPitch = ogpResolveFaceLm5ForPitch(face);
  OgpExpressionControls c = defaultOgpExpressionControls();
  double pitch = 0;
  if (issues.contains(OgpFaceMarkIssue::pitchUp)) {
    // hasClosedEye bypasses the neutral band here as it does in ogpFaceAutoEditDefectIssues, so a
    // pitch found with closed eyes is sized by the same measure.
    pitch = ogpAutoExprPitchFromIssue(OgpFaceMarkIssue::pitchUp, face, lmPitch, face.hasClosedEye);
  } else if (issues.contains(OgpFaceMarkIssue::pitchDown)) {
    pitch = ogpAutoExprPitchFromIssue(OgpFaceMarkIssue::pitchDown, face, lmPitch, face.hasClosedEye);
  }
  c.rotatePitch = float(pitch);
  c.rotateYaw = float(issues.contains(OgpFaceMarkIssue::sideProfile) ? ogpAutoExprYawFromIssue(lmPose) : 0.0);
  c.rotateRoll = float(issues.contains(OgpFaceMarkIssue::headTilt) ? ogpAutoExprRollFromIssue(lmPose) : 0.0);
  c.blink = float(issues.contains(OgpFaceMarkIssue::closedEye) ? ogpAutoExprBlinkFromClosedEye(face) : 0.0);
  c.cropFactor = float(ogpNormalizeCropScale(cropScale));
  return c;
}

}  // namespace zv::ogp
