// The bound on how far the chip points from the 106 landmarks may stray
// from the detector's five before recognition keeps the detector's.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "optimal_group_photo/face_landmarks_106.hpp"

namespace zv::optimal_group_photo {
namespace {

using face_cluster::face_align::FivePoints;
using face_cluster::face_align::five_point_drift;

// A 100 px face's points as a detector gives them: eyes 40 px apart.
constexpr FivePoints kDetector = {{{530, 440}, {570, 440}, {550, 462}, {535, 482}, {565, 482}}};

FivePoints moved(FivePoints p, double scale, double degrees, float dx, float dy) {
  double cx = 0, cy = 0;
  for (const auto& [x, y] : p) cx += x / 5.0, cy += y / 5.0;
  const double c = std::cos(degrees * std::numbers::pi / 180) * scale;
  const double s = std::sin(degrees * std::numbers::pi / 180) * scale;
  for (auto& [x, y] : p) {
    const double ux = x - cx, uy = y - cy;
    x = float(cx + c * ux - s * uy) + dx;
    y = float(cy + s * ux + c * uy) + dy;
  }
  return p;
}

TEST(ChipPointBound, TakesThe106PointsOnlyWhereTheyLieOnTheDetectorsFace) {
  FivePoints eye_lower = kDetector;
  eye_lower[0].second += 10;  // a profile's eye a tenth of the box lower: the points the 106 mend
  FivePoints nose_off = kDetector;
  nose_off[2].first += 40;  // one eye distance
  FivePoints collapsed;
  collapsed.fill({550, 460});
  FivePoints eyes_together = kDetector;
  eyes_together[1] = eyes_together[0];
  const struct Case {
    const char* name;
    FivePoints detector, from_106;
    bool agree;
  } cases[] = {
      {"the same points", kDetector, kDetector, true},
      {"a little larger, turned and shifted", kDetector, moved(kDetector, 1.04, -9, 4, -6), true},
      {"a little smaller", kDetector, moved(kDetector, 0.81, 5, 0, 2), true},
      {"one eye a tenth of the box off", kDetector, eye_lower, true},
      {"1,350 px away", kDetector, moved(kDetector, 1, 0, 1350, 0), false},
      {"half an eye distance away and more", kDetector, moved(kDetector, 1, 0, 0, 30), false},
      {"rotated 30 degrees", kDetector, moved(kDetector, 1, 30, 0, 0), false},
      {"half the size", kDetector, moved(kDetector, 0.5, 0, 0, 0), false},
      {"twice the size", kDetector, moved(kDetector, 2, 0, 0, 0), false},
      {"the nose an eye distance off", kDetector, nose_off, false},
      {"all in one place", kDetector, collapsed, false},
      {"the detector's eyes in one place", eyes_together, kDetector, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chip_points_agree(five_point_drift(c.detector, c.from_106)), c.agree);
  }
}

TEST(ChipPointBound, DriftIsMeasuredInTheDetectorsEyeDistances) {
  const auto drift = five_point_drift(kDetector, moved(kDetector, 1.2, 10, 20, 0));
  ASSERT_TRUE(drift);
  EXPECT_NEAR(drift->scale, 1.2, 1e-4);
  EXPECT_NEAR(drift->rotation_deg, 10, 1e-3);
  EXPECT_NEAR(drift->shift, 0.5, 1e-4);  // 20 px of 40
  // The same drift on the face at twice the size.
  const auto twice = five_point_drift(moved(kDetector, 2, 0, 0, 0), moved(kDetector, 2.4, 10, 40, 0));
  ASSERT_TRUE(twice);
  EXPECT_NEAR(twice->shift, drift->shift, 1e-4);
  EXPECT_NEAR(twice->worst_point, drift->worst_point, 1e-4);
}

}  // namespace
}  // namespace zv::optimal_group_photo
