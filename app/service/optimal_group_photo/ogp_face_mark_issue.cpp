/*
 * Turns a face's eye, blur and pose findings into the defect marks shown to the user, and builds
 * the choices of faces and images on them. One path picks a single mark by priority; highlighting,
 * automatic replacement and image ranking go through it and so agree with each other. The other
 * path collects a list of defects under looser rules, so it can name defects on a face that has no
 * primary mark.
 */
#include "service/optimal_group_photo/ogp_face_mark_issue.h"

#include "service/optimal_group_photo/ogp_face_landmark_geom.h"

namespace zv::ogp {

QString ogpFaceMarkIssueLabel(OgpFaceMarkIssue issue) {
  switch (issue) {
    case OgpFaceMarkIssue::closedEye:
      return QStringLiteral("闭眼");
    case OgpFaceMarkIssue::blurry:
      return QStringLiteral("模糊");
    case OgpFaceMarkIssue::sideProfile:
      return QStringLiteral("侧脸");
    case OgpFaceMarkIssue::pitchUp:
      return QStringLiteral("仰头");
    case OgpFaceMarkIssue::pitchDown:
      return QStringLiteral("低头");
    case OgpFaceMarkIssue::headTilt:
      return QStringLiteral("歪头");
  }
  // The switch has no default, so a compiler can warn about a new enumerator without a label. A
  // value outside the enum ends here with a null string.
  return {};
}

std::optional<OgpFaceMarkIssue> ogpPrimaryFaceMarkIssue(const OgpFaceModel& face) {
  // This check has to come first: it keeps closed eyes and blur from marking a face without pose
  // data. After it, closed eyes win over blur, and blur over any pose.
  if (!ogpFaceHasPoseLandmarks(face)) return std::nullopt;
  if (face.hasClosedEye) return OgpFaceMarkIssue::closedEye;
  if (face.blurrierThanBurst) return OgpFaceMarkIssue::blurry;
  switch (ogpFacePoseKind(face)) {
    case OgpFacePoseKind::yaw:
      return OgpFaceMarkIssue::sideProfile;
    case OgpFacePoseKind::pitchUp:
      return OgpFaceMarkIssue::pitchUp;
    case OgpFacePoseKind::pitchDown:
      return OgpFaceMarkIssue::pitchDown;
    case OgpFacePoseKind::roll:
      return OgpFaceMarkIssue::headTilt;
    case OgpFacePoseKind::none:
      break;
  }
  return std::nullopt;
}

bool ogpFaceHasDefectHighlightReplaceIssue(const OgpFaceModel& face) {
  return ogpPrimaryFaceMarkIssue(face).has_value();
}

bool ogpFaceShownInIssueHighlight(const OgpFaceModel& face, const QSet<qint64>& highlightedFaceIds) {
  return highlightedFaceIds.contains(face.id) || ogpFaceHasDefectHighlightReplaceIssue(face);
}

bool ogpImageHasIssueMarkedFaces(const QList<OgpFaceModel>& faces) {
  for (const OgpFaceModel& f : faces) {
    if (ogpFaceHasDefectHighlightReplaceIssue(f)) return true;
  }
  return false;
}

// Stored values and geometry are joined by "or", unlike in `ogpFacePoseKind`. A face with a stored
// yaw of 2.0, no stored pitch and frontal landmarks has no pose mark there, but is listed here as
// a side face.
QList<OgpFaceMarkIssue> ogpFaceAllDefectIssues(const OgpFaceModel& face) {
  QList<OgpFaceMarkIssue> out;
  if (!ogpFaceHasPoseLandmarks(face)) {
    if (face.hasClosedEye) out << OgpFaceMarkIssue::closedEye;
    if (face.blurrierThanBurst) out << OgpFaceMarkIssue::blurry;
    return out;
  }
  const auto lmPose = ogpResolveFaceLm5ForPose(face);
  const auto lmPitch = ogpResolveFaceLm5ForPitch(face);
  if (face.hasClosedEye) out << OgpFaceMarkIssue::closedEye;
  if (face.blurrierThanBurst) out << OgpFaceMarkIssue::blurry;
  if ((face.headYawDeg && *face.headYawDeg >= 0.72) || (lmPose && ogpFaceLm5YawSeverity(*lmPose) >= 0.72)) {
    out << OgpFaceMarkIssue::sideProfile;
  }
  if ((face.headRollDeg && *face.headRollDeg >= 0.9) ||
      (lmPose && (ogpFaceLm5RollSeverity(*lmPose) >= 0.9 || ogpFaceLm5HeadTiltLikely(*lmPose)))) {
    out << OgpFaceMarkIssue::headTilt;
  }
  if ((face.headPitchDeg && *face.headPitchDeg >= 1) || (lmPitch && ogpFaceLm5PitchUpSeverity(*lmPitch) >= 1)) {
    out << OgpFaceMarkIssue::pitchUp;
  }
  if ((face.headPitchDeg && *face.headPitchDeg <= -1) || (lmPitch && ogpFaceLm5PitchDownSeverity(*lmPitch) >= 1)) {
    out << OgpFaceMarkIssue::pitchDown;
  }
  return out;
}

bool ogpFaceNeedsAutoBestReplace(const OgpFaceModel& face) {
  // A mark alone is not enough: replacement also needs a five-point set with both mouth corners.
  return ogpFaceHasReplaceLandmarks(face) && ogpFaceHasDefectHighlightReplaceIssue(face);
}

std::optional<OgpImageModel> ogpPickLeastDefectImage(const QHash<qint64, QList<OgpFaceModel>>& facesByImageId,
                                                     const QList<OgpImageModel>& images) {
  std::optional<OgpImageModel> best;
  qsizetype bestCount = 0;
  for (const OgpImageModel& image : images) {
    const auto it = facesByImageId.constFind(image.id);
    // An image without faces would count zero marks and win over every real candidate, so it is
    // skipped before counting.
    if (it == facesByImageId.cend() || it->isEmpty()) continue;
    qsizetype marked = 0;
    for (const OgpFaceModel& f : *it) {
      if (ogpFaceHasDefectHighlightReplaceIssue(f)) ++marked;
    }
    // `bestCount` means something only once `best` is set, hence the order of the tests. The
    // comparison by id makes the result independent of the order of `images`: with two marked
    // faces each, image 3 beats image 7.
    if (!best || marked < bestCount || (marked == bestCount && image.id < best->id)) {
      best = image;
      bestCount = marked;
    }
  }
  return best;
}

bool ogpImageNeedsClosedEyeDetection(const QList<OgpFaceModel>& faces) {
  for (const OgpFaceModel& f : faces) {
    // A single face without a value is enough, even if the others were analysed.
    if (!f.minEyeOpenProb) return true;
  }
  return false;
}

}  // namespace zv::ogp
