/*
 * Checks the automatic edit's control values against hand-worked numbers. autoExprFace supplies a
 * posed face with dense landmarks, and the tests set or remove single measurements on it. The
 * table runs ogpAutoExpressionControlsForFace from end to end, while the last test calls the
 * helpers directly to reach their fallbacks.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ogp_pose_faces.h"
#include "service/optimal_group_photo/ogp_auto_face_expression_edit.h"

namespace zv::ogp {
namespace {

using testing_support::ogpPoseFace;
using testing_support::OgpPoseFaceSpec;
using testing_support::ogpWithLandmarks106;

// With the default spec the face has no defect, so what a test sets on it is the cause of the
// result.
OgpFaceModel autoExprFace(const OgpPoseFaceSpec& spec = {}) { return ogpWithLandmarks106(ogpPoseFace(1, spec)); }

TEST(OgpAutoFaceExpressionEdit, NoControlsWithoutDenseLandmarksAStoredEyeOrADefect) {
  OgpFaceModel closed = autoExprFace();
  closed.hasClosedEye = true;
  // Shows first that a closed eye is enough to yield controls, so the next two failures come from
  // the field taken away.
  EXPECT_TRUE(ogpAutoExpressionControlsForFace(closed, 2.3));
  OgpFaceModel noDense = closed;
  noDense.landmarks106 = std::nullopt;
  EXPECT_FALSE(ogpAutoExpressionControlsForFace(noDense, 2.3));
  OgpFaceModel noEye = closed;
  noEye.leftEyeX = std::nullopt;
  EXPECT_FALSE(ogpAutoExpressionControlsForFace(noEye, 2.3));
  EXPECT_FALSE(ogpAutoExpressionControlsForFace(autoExprFace(), 2.3));
}

TEST(OgpAutoFaceExpressionEdit, ControlsPerDefect) {
  struct Row {
    const char* name;
    OgpFaceModel face;
    double cropScale;
    double pitch, yaw, roll, blink, crop;
  };
  auto closed = [](std::optional<double> openness) {
    OgpFaceModel f = autoExprFace();
    f.hasClosedEye = true;
    f.minEyeOpenProb = openness;
    return f;
  };
  auto storedPitch = [](double p) {
    OgpFaceModel f = autoExprFace();
    f.headPitchDeg = p;
    return f;
  };
  // The stored yaw does not size the turn: t = 0.45 gives 1.8, which is below 2, so the row
  // expects the fixed 12.
  auto storedYaw = [](const OgpPoseFaceSpec& s) {
    OgpFaceModel f = autoExprFace(s);
    f.headYawDeg = 0.8;
    return f;
  };
  // The tilt is likewise sized from the eye line, so the stored 1.0 does not appear in the
  // expected rolls.
  auto storedRoll = [](const OgpPoseFaceSpec& s) {
    OgpFaceModel f = autoExprFace(s);
    f.headRollDeg = 1.0;
    return f;
  };
  // Crop scales 1.0 and 3.5 come back as 1.5 and 2.8, while 2.3 passes unchanged. The row raised
  // by geometry works out as -(0.24 / 0.17) x 11, about -15.53.
  const Row rows[] = {
      {"closed, openness 0.1", closed(0.1), 2.3, 0, 0, 0, 12.25, 2.3},
      {"closed, no openness", closed(std::nullopt), 1.0, 0, 0, 0, 11.25, 1.5},
      {"stored pitch 1.2", storedPitch(1.2), 3.5, -13.2, 0, 0, 0, 2.8},
      {"stored pitch 3.0", storedPitch(3.0), 2.3, -16.5, 0, 0, 0, 2.3},
      {"stored pitch -1.0", storedPitch(-1.0), 2.3, 11, 0, 0, 0, 2.3},
      {"raised by geometry", autoExprFace({.tp = 0.25}), 2.3, -(0.24 / (0.49 - 0.32)) * 11, 0, 0, 0, 2.3},
      {"turned, t 0.3", autoExprFace({.t = 0.3}), 2.3, 0, 0.2 * 52, 0, 0, 2.3},
      {"turned, t 0.7", autoExprFace({.t = 0.7}), 2.3, 0, -0.2 * 52, 0, 0, 2.3},
      {"stored yaw, t 0.45", storedYaw({.t = 0.45}), 2.3, 0, 12, 0, 0, 2.3},
      {"tilted +7", storedRoll({.rollDeg = 7}), 2.3, 0, 0, -11, 0, 2.3},
      {"tilted -15", storedRoll({.rollDeg = -15}), 2.3, 0, 0, 15, 0, 2.3},
      {"tilted +30", autoExprFace({.rollDeg = 30}), 2.3, 0, 0, -20, 0, 2.3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto c = ogpAutoExpressionControlsForFace(r.face, r.cropScale);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->rotatePitch, r.pitch, 1e-4);
    EXPECT_NEAR(c->rotateYaw, r.yaw, 1e-4);
    EXPECT_NEAR(c->rotateRoll, r.roll, 1e-4);
    EXPECT_NEAR(c->blink, r.blink, 1e-4);
    EXPECT_NEAR(c->cropFactor, r.crop, 1e-4);
    // The edit touches pitch, yaw, roll, blink and crop; the other controls have to stay neutral.
    for (float v : {c->eyebrow, c->winkLeft, c->winkRight, c->pupilX, c->pupilY, c->aaa, c->eee, c->woo, c->smile}) {
      EXPECT_EQ(v, 0.0f);
    }
  }
}

TEST(OgpAutoFaceExpressionEdit, PitchFallsBackFromTheStoredValueToLandmarksToAFixedTurn) {
  OgpFaceModel f = autoExprFace({.tp = 0.3125});
  // Finding the defect does not need dense landmarks, although building controls from it does.
  f.landmarks106 = std::nullopt;
  EXPECT_EQ(ogpFaceAutoEditDefectIssues(f), QList<OgpFaceMarkIssue>{OgpFaceMarkIssue::pitchUp});
  // A stored pitch of the other sign falls through to the landmarks.
  OgpFaceModel opposite = autoExprFace({.tp = 0.3125});
  opposite.headPitchDeg = -0.8;
  // 0.1775 / 0.17 is about 1.044, inside 0.75..1.5, so the turn is about -11.49.
  EXPECT_NEAR(ogpAutoExprPitchFromIssue(OgpFaceMarkIssue::pitchUp, opposite, ogpResolveFaceLm5ForPitch(opposite), false),
              -std::clamp((0.49 - 0.3125) / (0.49 - 0.32), 0.75, 1.5) * 11, 1e-9);
  // The same stored value for a lowered head: 0.8 x 20 x 0.55.
  EXPECT_NEAR(ogpAutoExprPitchFromIssue(OgpFaceMarkIssue::pitchDown, opposite, std::nullopt, false), 8.8, 1e-9);
  // A default face has no stored pitch, and without landmarks there is nothing left to measure.
  EXPECT_EQ(ogpAutoExprPitchFromIssue(OgpFaceMarkIssue::pitchDown, OgpFaceModel{}, std::nullopt, false), 13);
  EXPECT_EQ(ogpAutoExprPitchFromIssue(OgpFaceMarkIssue::pitchUp, OgpFaceModel{}, std::nullopt, false), -13);
  EXPECT_EQ(ogpAutoExprYawFromIssue(std::nullopt), 12);
  EXPECT_EQ(ogpAutoExprRollFromIssue(std::nullopt), -11);
}

}  // namespace
}  // namespace zv::ogp
