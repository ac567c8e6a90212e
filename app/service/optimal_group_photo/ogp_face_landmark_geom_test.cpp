/*
 * Checks the landmark geometry from building the five points up to naming the pose and comparing
 * two faces. Most faces come from a helper that takes a nose position along the eye line `t`, a
 * position between eyes and mouth `tp`, and a tilt `rollDeg`; the tests then alter single
 * coordinates to reach one rule at a time. The unaltered face has its eyes at x 0 and 64 and its
 * mouth corners at x 16 and 48, 64 px below the eyes, so expected values can be worked out by
 * hand. Table rows carry a name that is traced on failure.
 */
#include <gtest/gtest.h>

#include "ogp_pose_faces.h"
#include "service/optimal_group_photo/ogp_face_landmark_geom.h"

namespace zv::ogp {
namespace {

using testing_support::ogpPoseFace;
using testing_support::OgpPoseFaceSpec;
using testing_support::ogpWithLandmarks106;

// The optional is dereferenced unchecked, so the spec has to yield a face with both eyes and a
// nose.
OgpFaceLm5 geomTestLm(const OgpPoseFaceSpec& s) { return *lm5FromStoredFivePoint(ogpPoseFace(1, s)); }

// The first eye stays at (0, 0), which puts the eyes 5 px apart, just under the limit. Pitch uses
// the eye-to-mouth axis instead: 20 / 64 = 0.3125, a severity of 0.1775 / 0.17 or about 1.04. The
// pose kind is still `none`, because it gives up without an eye line before it looks at pitch.
TEST(OgpFaceLandmarkGeom, EyesUnderSixPixelsApartHaveNoEyeLineButPitchIsStillMeasured) {
  OgpFaceLm5 lm;
  lm.secondEyeX = 5;
  lm.noseX = 2.5;
  lm.noseY = 20;
  lm.firstMouthX = 0;
  lm.firstMouthY = 64;
  lm.secondMouthX = 5;
  lm.secondMouthY = 64;
  EXPECT_FALSE(ogpEyeLineGeom(lm));
  EXPECT_EQ(ogpFaceLm5YawSeverity(lm), 0);
  EXPECT_EQ(ogpFaceLm5RollSeverity(lm), 0);
  EXPECT_EQ(ogpFaceLm5NoseAlongDev(lm), 0);
  EXPECT_FALSE(ogpFaceNoseOffsetOverEyeDist(lm));
  EXPECT_EQ(ogpFaceLm5PoseKind(lm, std::nullopt), OgpFacePoseKind::none);
  EXPECT_TRUE(ogpFaceLm5PitchMeasurable(lm));
  EXPECT_GE(ogpFaceLm5PitchUpSeverity(lm), 1.0);
}

TEST(OgpFaceLandmarkGeom, StoredEyesInMirroredOrderSwapWithTheirMouthCorners) {
  OgpFaceModel f = ogpPoseFace(1);
  std::swap(f.leftEyeX, f.rightEyeX);
  std::swap(f.leftEyeY, f.rightEyeY);
  std::swap(f.leftMouthX, f.rightMouthX);
  // Removed on the right corner alone, to show that a gap moves with its eye and does not stay on
  // one side.
  f.rightMouthY = std::nullopt;
  const OgpFaceLm5 lm = *lm5FromStoredFivePoint(f);
  EXPECT_EQ(lm.firstEyeX, 0);
  EXPECT_EQ(lm.secondEyeX, 64);
  EXPECT_EQ(lm.firstMouthX, 16);
  EXPECT_EQ(lm.firstMouthY, std::nullopt);  // the stored right corner's y went with it
  EXPECT_EQ(lm.secondMouthX, 48);
  EXPECT_EQ(lm.secondMouthY, 64);

  // The dense set is mirrored the same way.
  OgpFaceModel dense = ogpWithLandmarks106(ogpPoseFace(2));
  QList<QPointF>& p = *dense.landmarks106;
  // Exchanges the two ten-point eye groups, so that the averaged eyes arrive in reversed x order.
  for (int i = 0; i < 10; ++i) std::swap(p[33 + i], p[87 + i]);
  std::swap(p[52], p[61]);
  const OgpFaceLm5 d = *lm5From106(dense);
  EXPECT_EQ(d.firstEyeX, 0);
  EXPECT_EQ(d.firstMouthX, 16);
  EXPECT_EQ(d.secondMouthX, 48);
}

TEST(OgpFaceLandmarkGeom, ResolversPreferTheirSetAndIgnoreDenseListsOfAnotherLength) {
  OgpFaceModel f = ogpWithLandmarks106(ogpPoseFace(1, {.t = 0.5, .tp = 0.25}));
  // Stored nose moved so the two sets can be told apart.
  f.noseX = 20;
  EXPECT_EQ(ogpResolveFaceLm5ForPose(f)->noseX, 20);
  // The dense nose is still at x 32, while the stored one is now at 20, so the x read back tells
  // which set was chosen.
  EXPECT_EQ(ogpResolveFaceLm5ForPitch(f)->noseX, 32);
  EXPECT_EQ(ogpResolveFaceLm5(f)->noseX, 20);
  f.rightMouthY = std::nullopt;  // stored set incomplete: the dense one serves replacement
  EXPECT_EQ(ogpResolveFaceLm5(f)->noseX, 32);
  EXPECT_TRUE(ogpFaceHasReplaceLandmarks(f));

  OgpFaceModel bare;
  // One point short of a full set. The list must be ignored as a whole, and not read as far as it
  // goes.
  bare.landmarks106 = QList<QPointF>(105);
  EXPECT_FALSE(ogpResolveFaceLm5ForPose(bare));
  EXPECT_FALSE(ogpResolveFaceLm5ForPitch(bare));
  EXPECT_FALSE(ogpFaceHasPoseLandmarks(bare));
  EXPECT_FALSE(ogpFaceHasReplaceLandmarks(bare));
  // Far below every threshold, yet its presence alone counts as pose data.
  bare.headRollDeg = 0.1;
  EXPECT_TRUE(ogpFaceHasPoseLandmarks(bare));
}

// Each row is checked twice: on the bare five points, and through `ogpFacePoseKind`, which
// resolves its own sets from the face.
TEST(OgpFaceLandmarkGeom, SeveritiesAndKindsAtTheirThresholds) {
  struct Row {
    const char* name;
    OgpPoseFaceSpec spec;
    double yaw, roll, pitchUp, pitchDown;
    // Kept apart from `roll` because the tilt test looks at the eye line only, without the nose
    // and mouth conditions.
    bool tilt;
    OgpFacePoseKind kind;
  };
  // The `tp` values are multiples of 1/64 and so exact on the 64 px axis: 0.3125 is 20 px and
  // 0.328125 is 21 px, on either side of the 0.32 edge. In the last row pitch up is 0 although
  // `tp` is 0.25, since a nose 0.25 off the middle stops the pitch measurement.
  const Row rows[] = {
      {"frontal", {}, 0, 0, 0, 0, false, OgpFacePoseKind::none},
      {"nose outside the eyes", {.t = 0.04}, 0.46 / 0.15, 0, 0, 0, false, OgpFacePoseKind::yaw},
      {"turned", {.t = 0.3}, 0.2 / 0.15, 0, 0, 0, false, OgpFacePoseKind::yaw},
      {"eye line 10.9 deg", {.rollDeg = 10.9}, 0, 0, 0, 0, false, OgpFacePoseKind::none},
      {"eye line 11 deg", {.rollDeg = 11}, 0, 1, 0, 0, true, OgpFacePoseKind::roll},
      {"eye line -22 deg", {.rollDeg = -22}, 0, 2, 0, 0, true, OgpFacePoseKind::roll},
      {"raised head tp 0.3125", {.tp = 0.3125}, 0, 0, (0.49 - 0.3125) / (0.49 - 0.32), 0, false,
       OgpFacePoseKind::pitchUp},
      {"tp 0.328125 just under the edge", {.tp = 0.328125}, 0, 0, 0, 0, false, OgpFacePoseKind::none},
      {"lowered head tp 0.6875", {.tp = 0.6875}, 0, 0, 0, (0.6875 - 0.49) / (0.66 - 0.49), false,
       OgpFacePoseKind::pitchDown},
      {"raised and turned: yaw wins", {.t = 0.25, .tp = 0.25}, 0.25 / 0.15, 0, 0, 0, false, OgpFacePoseKind::yaw},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const OgpFaceLm5 lm = geomTestLm(r.spec);
    // The severities pass through trigonometry and division, so they are compared with a small
    // tolerance.
    EXPECT_NEAR(ogpFaceLm5YawSeverity(lm), r.yaw, 1e-9);
    EXPECT_NEAR(ogpFaceLm5RollSeverity(lm), r.roll, 1e-9);
    EXPECT_NEAR(ogpFaceLm5PitchUpSeverity(lm), r.pitchUp, 1e-9);
    EXPECT_NEAR(ogpFaceLm5PitchDownSeverity(lm), r.pitchDown, 1e-9);
    EXPECT_EQ(ogpFaceLm5HeadTiltLikely(lm), r.tilt);
    EXPECT_EQ(ogpFaceLm5PoseKind(lm, std::nullopt), r.kind);
    EXPECT_EQ(ogpFacePoseKind(ogpPoseFace(1, r.spec)), r.kind);
  }
}

TEST(OgpFaceLandmarkGeom, PitchEdgesAndTheNeutralBand) {
  OgpFaceLm5 lm = geomTestLm({});
  // The edge itself, set straight on the nose: (0.49 - 0.32) / (0.49 - 0.32).
  lm.noseY = 0.32 * 64;
  EXPECT_EQ(ogpFaceLm5PitchNoseT(lm), 0.32);
  EXPECT_EQ(ogpFaceLm5PitchUpSeverity(lm), 1.0);
  // 0.33 lies below the neutral band and is therefore measured, but it has not reached the 0.32
  // edge, so the severity is 0 rather than slightly less than 1.
  lm.noseY = 0.33 * 64;
  EXPECT_EQ(ogpFaceLm5PitchUpSeverity(lm), 0.0);
  EXPECT_EQ(ogpFaceLm5PitchUpSeverityRelaxed(lm, false), 0.0);

  lm.noseY = 0.5 * 64;
  EXPECT_FALSE(ogpFaceLm5PitchMeasurable(lm));
  EXPECT_TRUE(ogpFaceLm5PitchMeasurable(lm, true));
  // Closed eyes bypass the band, yet a level nose still has no severity.
  EXPECT_EQ(ogpFaceLm5PitchUpSeverityRelaxed(lm, true), 0.0);
  EXPECT_EQ(ogpFaceLm5PitchDownSeverityRelaxed(lm, true), 0.0);

  // A turned or tilted face is not measured for pitch.
  EXPECT_EQ(ogpFaceLm5PitchUpSeverity(geomTestLm({.t = 0.375, .tp = 0.25})), 0.0);
  // A tilt of 6 degrees is the first that blocks pitch; at 5 degrees the same nose position scores
  // about 1.41.
  EXPECT_EQ(ogpFaceLm5PitchUpSeverity(geomTestLm({.tp = 0.25, .rollDeg = 6})), 0.0);
  EXPECT_GT(ogpFaceLm5PitchUpSeverity(geomTestLm({.tp = 0.25, .rollDeg = 5})), 1.0);
}

// At first the mouth follows the eyes and the roll is 20 / 11, about 1.8. The level mouth then
// differs by 20 degrees, more than the 14 allowed, and the severity drops to 0, while the plain
// tilt test stays true.
TEST(OgpFaceLandmarkGeom, DisagreeingMouthLineCancelsTheRoll) {
  OgpFaceModel f = ogpPoseFace(1, {.rollDeg = 20});
  EXPECT_GT(ogpFaceLm5RollSeverity(*lm5FromStoredFivePoint(f)), 1.0);
  f.leftMouthX = 16;
  f.leftMouthY = 64;
  f.rightMouthX = 48;
  f.rightMouthY = 64;  // level mouth under a 20 degree eye line
  EXPECT_EQ(ogpFaceLm5RollSeverity(*lm5FromStoredFivePoint(f)), 0.0);
  EXPECT_TRUE(ogpFaceLm5HeadTiltLikely(*lm5FromStoredFivePoint(f)));
}

TEST(OgpFaceLandmarkGeom, StoredHeadValuesTakePrecedence) {
  struct Row {
    const char* name;
    std::optional<double> pitch, yaw, roll;
    bool landmarks;
    OgpFacePoseKind kind;
  };
  // The last two rows show the role of the stored pitch: without it a stored yaw of 2.0 has no
  // effect, and the landmarks, or their absence, decide.
  const Row rows[] = {
      {"pitch 0.5, yaw 0.8", 0.5, 0.8, std::nullopt, true, OgpFacePoseKind::yaw},
      {"pitch -1.2, yaw 0.1, roll 0.2", -1.2, 0.1, 0.2, true, OgpFacePoseKind::pitchDown},
      {"pitch 1.0 and roll 0.9", 1.0, std::nullopt, 0.9, true, OgpFacePoseKind::roll},
      {"pitch 1.0 only", 1.0, std::nullopt, std::nullopt, true, OgpFacePoseKind::pitchUp},
      {"no pitch, yaw 2.0, no landmarks", std::nullopt, 2.0, std::nullopt, false, OgpFacePoseKind::none},
      {"no pitch, yaw 2.0, frontal landmarks", std::nullopt, 2.0, std::nullopt, true, OgpFacePoseKind::none},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OgpFaceModel f = r.landmarks ? ogpPoseFace(1) : OgpFaceModel{};
    f.headPitchDeg = r.pitch;
    f.headYawDeg = r.yaw;
    f.headRollDeg = r.roll;
    EXPECT_EQ(ogpFacePoseKind(f), r.kind);
  }
  // Pitch stored, yaw and roll not: the geometry decides yaw and roll.
  OgpFaceModel turned = ogpPoseFace(1, {.t = 0.3});
  // A neutral pitch of 0.0 is still a stored value, so the stored path is taken. With yaw and roll
  // both absent that path turns to the landmarks, where t = 0.3 gives a yaw severity of 1.33.
  turned.headPitchDeg = 0.0;
  EXPECT_EQ(ogpFacePoseKind(turned), OgpFacePoseKind::yaw);
}

TEST(OgpFaceLandmarkGeom, PairSimilarityAtItsLimits) {
  struct Row {
    const char* name;
    OgpPoseFaceSpec a, b;
    bool similar;
  };
  // Each pair differs in one measure only, one step inside or outside the limits of 0.08, 6
  // degrees and 0.12.
  const Row rows[] = {
      {"nose offsets 0.08 apart", {}, {.t = 0.58}, true},
      {"nose offsets 0.09 apart", {}, {.t = 0.59}, false},
      {"eye lines 6 deg apart", {.rollDeg = 1}, {.rollDeg = 7}, true},
      {"eye lines 7 deg apart", {.rollDeg = 1}, {.rollDeg = 8}, false},
      {"pitch positions 0.125 apart", {.tp = 0.5}, {.tp = 0.625}, false},
      {"pitch positions 0.0625 apart", {.tp = 0.5}, {.tp = 0.5625}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ogpFacePairPoseSimilarForDirectReplace(ogpPoseFace(1, r.a), ogpPoseFace(2, r.b)), r.similar);
  }
  OgpFaceModel noPitch = ogpPoseFace(3);
  // Without this coordinate no pitch position exists. Such a face is refused next to a complete
  // one but matches itself, as then neither side has a position.
  noPitch.rightMouthX = std::nullopt;
  EXPECT_FALSE(ogpFacePairPoseSimilarForDirectReplace(noPitch, ogpPoseFace(4)));
  EXPECT_TRUE(ogpFacePairPoseSimilarForDirectReplace(noPitch, noPitch));
  EXPECT_FALSE(ogpFacePairPoseSimilarForDirectReplace(OgpFaceModel{}, ogpPoseFace(4)));
}

}  // namespace
}  // namespace zv::ogp
