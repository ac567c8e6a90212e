/*
 * Pins down how a face record becomes defect marks and what those marks decide. Records are built
 * with ogpPoseFace or left at their defaults, and single fields are then overwritten to raise the
 * defects under test. Such records go through the primary mark, the full defect list and the
 * highlight test, then through the automatic replacement and the choice of the photo with the
 * fewest defects.
 */
#include <gtest/gtest.h>

#include "ogp_pose_faces.h"
#include "service/optimal_group_photo/ogp_face_mark_issue.h"

namespace zv::ogp {
namespace {

using testing_support::ogpPoseFace;
using Issues = QList<OgpFaceMarkIssue>;

TEST(OgpFaceMarkIssue, PrimaryMarkAndDefectListPerFace) {
  OgpFaceModel closedBare;
  closedBare.hasClosedEye = true;
  OgpFaceModel closedTurned = ogpPoseFace(2, {.t = 0.25});
  closedTurned.hasClosedEye = true;
  // The eyes are rolled by 20 degrees, but both mouth corners are put at y 64. The full list still
  // reports the tilt, while the level mouth line leaves the face without a primary mark.
  OgpFaceModel tiltUnderMouth = ogpPoseFace(3, {.rollDeg = 20});
  tiltUnderMouth.leftMouthX = 16;
  tiltUnderMouth.leftMouthY = 64;
  tiltUnderMouth.rightMouthX = 48;
  tiltUnderMouth.rightMouthY = 64;
  OgpFaceModel storedDown = ogpPoseFace(4);
  storedDown.headPitchDeg = -1.2;
  OgpFaceModel storedYawFrontal = ogpPoseFace(5);
  storedYawFrontal.headYawDeg = 0.8;
  storedYawFrontal.headPitchDeg = 0.0;
  OgpFaceModel blurredTurned = ogpPoseFace(9, {.t = 0.25});
  blurredTurned.blurrierThanBurst = true;
  OgpFaceModel blurredShut = ogpPoseFace(10);
  blurredShut.blurrierThanBurst = true;
  blurredShut.hasClosedEye = true;

  struct Row {
    const char* name;
    OgpFaceModel face;
    std::optional<OgpFaceMarkIssue> primary;
    Issues all;
  };
  const Row rows[] = {
      {"closed eyes without landmarks", closedBare, std::nullopt, {OgpFaceMarkIssue::closedEye}},
      {"closed and turned", closedTurned, OgpFaceMarkIssue::closedEye,
       {OgpFaceMarkIssue::closedEye, OgpFaceMarkIssue::sideProfile}},
      {"frontal", ogpPoseFace(6), std::nullopt, {}},
      {"tilted eyes over a level mouth", tiltUnderMouth, std::nullopt, {OgpFaceMarkIssue::headTilt}},
      {"raised", ogpPoseFace(7, {.tp = 0.25}), OgpFaceMarkIssue::pitchUp, {OgpFaceMarkIssue::pitchUp}},
      {"stored pitch -1.2", storedDown, OgpFaceMarkIssue::pitchDown, {OgpFaceMarkIssue::pitchDown}},
      {"stored yaw 0.8", storedYawFrontal, OgpFaceMarkIssue::sideProfile, {OgpFaceMarkIssue::sideProfile}},
      {"tilted 15 deg", ogpPoseFace(8, {.rollDeg = 15}), OgpFaceMarkIssue::headTilt, {OgpFaceMarkIssue::headTilt}},
      {"blurred and turned", blurredTurned, OgpFaceMarkIssue::blurry,
       {OgpFaceMarkIssue::blurry, OgpFaceMarkIssue::sideProfile}},
      {"blurred with closed eyes", blurredShut, OgpFaceMarkIssue::closedEye,
       {OgpFaceMarkIssue::closedEye, OgpFaceMarkIssue::blurry}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ogpPrimaryFaceMarkIssue(r.face), r.primary);
    EXPECT_EQ(ogpFaceAllDefectIssues(r.face), r.all);
    // With no ids given, the highlight follows the primary mark. Naming the face's own id shows it
    // even when it has no defect at all, as in the frontal row.
    EXPECT_EQ(ogpFaceShownInIssueHighlight(r.face, {}), r.primary.has_value());
    EXPECT_TRUE(ogpFaceShownInIssueHighlight(r.face, {r.face.id}));
  }
  EXPECT_EQ(ogpFaceMarkIssueLabel(OgpFaceMarkIssue::pitchDown), QStringLiteral("低头"));
  EXPECT_EQ(ogpFaceMarkIssueLabel(OgpFaceMarkIssue::blurry), QStringLiteral("模糊"));
}

TEST(OgpFaceMarkIssue, NeedsReplaceOnlyWithMouthCornersAndAMark) {
  OgpFaceModel closed = ogpPoseFace(1);
  closed.hasClosedEye = true;
  EXPECT_TRUE(ogpFaceNeedsAutoBestReplace(closed));
  // Losing one mouth coordinate is enough to rule the face out, although its eyes are still marked
  // closed.
  closed.leftMouthY = std::nullopt;
  EXPECT_FALSE(ogpFaceNeedsAutoBestReplace(closed));
  EXPECT_FALSE(ogpFaceNeedsAutoBestReplace(ogpPoseFace(2)));
}

TEST(OgpFaceMarkIssue, LeastDefectImageTiesToTheSmallerIdAndSkipsPhotosWithoutFaces) {
  auto image = [](qint64 id) {
    OgpImageModel m;
    m.id = id;
    return m;
  };
  OgpFaceModel closed = ogpPoseFace(1);
  closed.hasClosedEye = true;
  const OgpFaceModel fine = ogpPoseFace(2);
  // Photos 9 and 4 have one closed face each and 7 has two, so the tie goes to 4 although 9 is
  // listed first. Photo 2 has an empty face list and photo 1 no entry.
  QHash<qint64, QList<OgpFaceModel>> faces;
  faces.insert(9, {closed, fine});
  faces.insert(4, {fine, closed});
  faces.insert(7, {closed, closed});
  faces.insert(2, {});
  EXPECT_EQ(ogpPickLeastDefectImage(faces, {image(9), image(7), image(4), image(2), image(1)})->id, 4);
  // Photo 11 has no defect, so it wins over the smaller id 4: the id only settles ties.
  faces.insert(11, {fine});
  EXPECT_EQ(ogpPickLeastDefectImage(faces, {image(9), image(11), image(4)})->id, 11);
  EXPECT_FALSE(ogpPickLeastDefectImage(faces, {image(2), image(1)}));
  EXPECT_FALSE(ogpPickLeastDefectImage({}, {}));
}

TEST(OgpFaceMarkIssue, ClosedEyeDetectionNeededWhileAFaceLacksAnOpenness) {
  OgpFaceModel done = ogpPoseFace(1);
  // One face without this value makes the photo need detection; a photo without faces needs none.
  done.minEyeOpenProb = 0.7;
  EXPECT_FALSE(ogpImageNeedsClosedEyeDetection({}));
  EXPECT_FALSE(ogpImageNeedsClosedEyeDetection({done, done}));
  EXPECT_TRUE(ogpImageNeedsClosedEyeDetection({done, ogpPoseFace(2)}));
}

}  // namespace
}  // namespace zv::ogp
