#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "optimal_group_photo/fast_fusion/contour_clearance.hpp"
#include "optimal_group_photo/fast_fusion/eye_region_mask.hpp"
#include "optimal_group_photo/fast_fusion/eye_similarity.hpp"
#include "optimal_group_photo/fast_fusion/face_blend_mask.hpp"
#include "optimal_group_photo/fast_fusion/feature_masks.hpp"
#include "optimal_group_photo/fast_fusion/plane_filters.hpp"
#include "optimal_group_photo/fast_fusion/testing/synthetic_face.hpp"

namespace zv::optimal_group_photo::fast_fusion {
namespace {

using face_testing::synthetic_face;

Landmarks106 turned(const Landmarks106& lm, float angle, float scale, float dx, float dy) {
  Landmarks106 out = lm;
  const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
  for (Point2f& p : out) p = {c * p.x - s * p.y + dx, s * p.x + c * p.y + dy};
  return out;
}

TEST(EyeSimilarity, CarriesTheOtherFacesEyesOntoTheFrameFaces) {
  const Landmarks106 frame = synthetic_face();
  auto same = eye_similarity_transform(frame, frame);
  ASSERT_TRUE(same.has_value());
  const Mat3 id = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR((*same)[i], id[i], 1e-5);

  const Landmarks106 other = turned(frame, 0.3f, 0.7f, 40, -25);
  auto m = eye_similarity_transform(frame, other);
  ASSERT_TRUE(m.has_value());
  for (auto idx : {kEyeCentre1, kEyeCentre2}) {
    const Point2f want = mean_point(select_landmarks(frame, idx));
    const Point2f got = apply_affine(*m, mean_point(select_landmarks(other, idx)));
    EXPECT_NEAR(got.x, want.x, 1e-3);
    EXPECT_NEAR(got.y, want.y, 1e-3);
  }
  EXPECT_NEAR((*m)[0], (*m)[4], 1e-6);  // no shear
  EXPECT_NEAR((*m)[1], -(*m)[3], 1e-6);

  Landmarks106 close = frame;
  for (uint8_t i : kEyeCentre2) close[i] = {close[i].x - 119.5f, close[i].y};  // eyes 0.5 px apart
  EXPECT_FALSE(eye_similarity_transform(close, frame).has_value());
  EXPECT_FALSE(eye_similarity_transform(frame, turned(frame, 0, 0.0005f, 0, 0)).has_value());
  EXPECT_TRUE(eye_similarity_transform(frame, turned(frame, 0, 0.002f, 0, 0)).has_value());
}

// Eyes laid out as the landmark model gives them: corners 35, 39 and 89,
// 93, upper lids 36, 37, 40 and 91, 94, 95, pupils 38 and 92, the rest on
// the lower lids; `open` of the eye's half-height (0: shut, the upper lid
// on the lower). The far (second) eye is `far` of its width, towards its
// outer corner.
Landmarks106 with_eyes(float open, float far = 1.0f) {
  Landmarks106 lm = synthetic_face();
  struct Eye {
    float cx, cy, w;
    uint8_t left, right;
    std::array<uint8_t, 3> upper;
    uint8_t pupil;
    std::array<uint8_t, 4> lower;
  };
  const float far_w = 52 * far;
  for (const Eye& e : {Eye{196, 220, 52, 35, 39, {36, 37, 40}, 38, {33, 34, 41, 42}},
                       Eye{342 - far_w / 2, 220, far_w, 89, 93, {94, 95, 91}, 92, {90, 87, 88, 96}}}) {
    const float h = 10;
    lm[e.left] = {e.cx - e.w / 2, e.cy};
    lm[e.right] = {e.cx + e.w / 2, e.cy};
    for (int i = 0; i < 4; ++i) {
      const float x = e.cx + e.w * (float(i) - 1.5f) / 4.5f, bow = 1 - std::pow(2 * (x - e.cx) / e.w, 2.0f);
      lm[e.lower[std::size_t(i)]] = {x, e.cy + h * bow};
      if (i < 3) lm[e.upper[std::size_t(i)]] = {e.cx + e.w * (float(i) - 1) / 3.5f, e.cy + h * (1 - (1 + open) * bow)};
    }
    lm[e.pupil] = {e.cx, e.cy + h * (1 - open) / 2};
  }
  return lm;
}

// Eyes-only: the donor's open eyes lie on the target's shut ones corner on
// corner, the lids' points left aside.
TEST(EyeSimilarity, TheCornerLayPutsAnOpenEyeOnAShutOneByItsCorners) {
  const Landmarks106 shut = with_eyes(0.0f), open = turned(with_eyes(1.0f), 0.1f, 1.3f, -30, 12);
  for (const auto& [frame, other] : {std::pair{open, shut}, std::pair{shut, open}}) {
    auto m = eye_corner_similarity_transform(frame, other);
    ASSERT_TRUE(m.has_value());
    for (uint8_t i : {35, 39, 89, 93}) {
      const Point2f got = apply_affine(*m, other[i]);
      EXPECT_NEAR(got.x, frame[i].x, 1.0f) << int(i);
      EXPECT_NEAR(got.y, frame[i].y, 1.0f) << int(i);
    }
  }
  Landmarks106 same_corners = shut;
  same_corners[93] = same_corners[35];
  same_corners[89] = same_corners[39];
  EXPECT_FALSE(eye_corner_similarity_transform(same_corners, open).has_value());
}

// The blend reaches past both eyes' corners and over their lids, on a
// frontal face and one turned so its far eye is narrow and its cheek runs
// through that eye's outer corner.
TEST(FaceBlendMask, BothEyesCornersAndLidsAreWhollyTheDonorsWithAMargin) {
  for (const float far : {1.0f, 0.6f}) {
    SCOPED_TRACE(far);
    for (const float open : {1.0f, 0.0f}) {
      Landmarks106 lm = with_eyes(open, far);
      if (far < 1) {
        for (uint8_t i : kContour)
          if (lm[i].x > 300 && lm[i].y > 190 && lm[i].y < 250) lm[i].x = lm[93].x;
      }
      const FaceBlendMask m = face_blend_mask(lm, std::nullopt);
      for (const auto& [a, b] : {std::pair<uint8_t, uint8_t>{35, 39}, {89, 93}}) {
        const float w = lm[b].x - lm[a].x, cy = lm[a].y;
        const auto at = [&](float x, float y) { return m.weights[std::size_t(y) * kFrameSide + std::size_t(x)]; };
        // Where the cheek runs through the far eye's outer corner the
        // margin ends at the face region, moved out beside the eye.
        const float outer = b == 93 && far < 1 ? 0.0f : 0.12f;
        EXPECT_GT(at(lm[a].x - 0.12f * w, cy), 0.99f) << "beyond corner " << int(a);
        EXPECT_GT(at(lm[b].x + outer * w, cy), 0.99f) << "beyond corner " << int(b);
        for (const float dy : {-0.4f * w, 0.4f * w}) {
          EXPECT_GT(at((lm[a].x + lm[b].x) / 2, cy + dy), 0.99f) << "lid of " << int(a) << " at " << dy;
        }
      }
    }
  }
}

TEST(FaceRegion, ContourIsDrawnInMostAtTheChin) {
  const Landmarks106 lm = synthetic_face();
  const PointList poly = face_region_polygon(lm);
  ASSERT_EQ(poly.size(), 50u);
  const PointList contour = select_landmarks(lm, kContourOrder);
  const Point2f s = mean_point(contour);
  const auto pulled_by = [&](std::size_t k) {
    return 1.0f - std::hypot(poly[k].x - s.x, poly[k].y - s.y) / std::hypot(contour[k].x - s.x, contour[k].y - s.y);
  };
  EXPECT_NEAR(pulled_by(16), 0.19f, 1e-4);  // landmark 0, the chin
  EXPECT_NEAR(pulled_by(0), 0.05f, 1e-4);   // temples level with the centroid or above
  EXPECT_NEAR(pulled_by(32), 0.05f, 1e-4);
  // The arc leaves from the last contour point and comes back to the first.
  EXPECT_NEAR(poly[33].x, poly[32].x, 3.0f);
  EXPECT_NEAR(poly[49].x, poly[0].x, 3.0f);
  EXPECT_LT(poly[41].y, poly[0].y);

  // A flat contour (lowest point under a pixel below the centroid): R = 1.
  Landmarks106 flat = lm;
  for (uint8_t i : kContour) flat[i].y = 300;
  flat[0].y = 300.6f;
  const PointList fp = face_region_polygon(flat);
  const float centroid_y = 300 + 0.6f / 33;
  const float k = 0.05f + 0.14f * (300.6f - centroid_y) / 1.0f;
  EXPECT_NEAR(fp[16].y, 300.6f + (centroid_y - 300.6f) * k, 1e-4);

  const Plane512 region = face_region_mask(lm);
  EXPECT_EQ(region.at(256, 300), 1.0f);
  EXPECT_EQ(region.at(256, 5), 0.0f);
  EXPECT_EQ(region.at(20, 256), 0.0f);
}

TEST(FeatherTemplate, GoldenPixels) {
  const std::vector<uint8_t>& t = feather_template();
  ASSERT_EQ(t.size(), kPlaneSize);
  struct Case {
    uint32_t x, y;
    uint8_t want;
  };
  const Case cases[] = {{256, 256, 255}, {8, 256, 127}, {0, 256, 0},   {511, 256, 15}, {5, 5, 7},
                        {0, 0, 0},       {256, 0, 0},   {256, 511, 15}, {16, 16, 255},  {500, 256, 191},
                        {16, 5, 79},     {511, 511, 0}};
  for (const Case& c : cases) EXPECT_EQ(t[c.y * kFrameSide + c.x], c.want) << c.x << "," << c.y;
}

TEST(FaceBlendMask, OverrideGoesThroughTheSmoothstep) {
  Plane512 over;
  const float in[] = {0.0f, 0.25f, 0.75f, 1.0f, 1.7f, -2.0f};
  const float want[] = {0.0f, 0.15625f, 0.84375f, 1.0f, 1.0f, 0.0f};
  for (int i = 0; i < 6; ++i) over[std::size_t(i)] = in[i];
  const FaceBlendMask m = face_blend_mask(synthetic_face(), over);
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(m.weights[std::size_t(i)], want[i]) << in[i];
    const uint8_t b = uint8_t(std::round(255 * want[i]));
    EXPECT_EQ(m.preview.data[std::size_t(i) * 3], b);
    EXPECT_EQ(m.preview.data[std::size_t(i) * 3 + 2], b);
  }
}

TEST(FaceBlendMask, WeightsStayInsideTheFaceRegion) {
  const Landmarks106 lm = synthetic_face();
  const FaceBlendMask m = face_blend_mask(lm, std::nullopt);
  const Plane512 region = face_region_mask(lm);
  // The eyes, lids, brows and mouth at full weight fade a few pixels past
  // their hulls, which may reach beyond a region drawn in from the contour.
  const Plane512 reach = dilate_512(region, 24);
  std::size_t outside_nonzero = 0;
  for (std::size_t i = 0; i < kPlaneSize; ++i) {
    if (reach[i] < 0.5f) outside_nonzero += m.weights[i] != 0.0f;
    ASSERT_GE(m.weights[i], 0.0f);
    ASSERT_LE(m.weights[i], 1.0f);
    ASSERT_EQ(m.preview.data[i * 3 + 1], uint8_t(std::round(255 * m.weights[i])));
  }
  EXPECT_EQ(outside_nonzero, 0u);
  EXPECT_GT(m.weights[300 * kFrameSide + 256], 0.95f);  // middle of the face
  // Both eyes with their lids, whole.
  for (const int first : {33, 87}) {
    float lx = 512, hx = 0, ly = 512, hy = 0;
    for (int i = first; i < first + 10; ++i)
      lx = std::min(lx, lm[i].x), hx = std::max(hx, lm[i].x), ly = std::min(ly, lm[i].y), hy = std::max(hy, lm[i].y);
    const float lid = std::max(2.0f, (hy - ly) * 0.6f);
    for (float y = ly - lid; y <= hy + lid; y += 1)
      for (float x = lx; x <= hx; x += 1)
        ASSERT_GT(m.weights[std::size_t(y) * kFrameSide + std::size_t(x)], 0.99f) << "eye " << first << " at " << x << "," << y;
  }
  EXPECT_LT(m.weights[395 * kFrameSide + 256], m.weights[300 * kFrameSide + 256]);  // near the chin

  // A face whose region covers no pixel: the gate closes everything.
  const FaceBlendMask none = face_blend_mask(synthetic_face(-3000, -3000), std::nullopt);
  EXPECT_TRUE(std::all_of(none.weights.values().begin(), none.weights.values().end(), [](float v) { return v == 0; }));
}

TEST(EyeRegion, RadiiFollowTheEyeDistance) {
  struct Case {
    float e;
    EyeRegionRadii want;
  };
  const Case cases[] = {{100, {11, 5, 7}},  {50, {7, 3, 5}},    {196, {22, 10, 14}}, {230, {22, 12, 16}},
                        {216, {22, 11, 16}}, {1000, {22, 12, 16}}, {NAN, {7, 3, 5}},   {-40, {7, 3, 5}}};
  for (const Case& c : cases) EXPECT_EQ(eye_region_radii(c.e), c.want) << c.e;
}

TEST(EyeRegion, HardInsideTheEyesSoftAroundAndZeroBeyond) {
  const Landmarks106 target = synthetic_face();
  const Plane512 m = eye_region_mask(target, target, std::nullopt, std::nullopt);
  EXPECT_EQ(m.at(196, 220), 1.0f);
  EXPECT_EQ(m.at(316, 220), 1.0f);
  EXPECT_EQ(m.at(256, 400), 0.0f);
  // E = 120: dilations of 13 and 6 take the eye's last row (229) to 248;
  // the blur of radius 9 at row 244 sees 14 of its 19 rows covered.
  EXPECT_NEAR(m.at(196, 244), 14.0f / 19.0f, 1e-5);
  EXPECT_NEAR(m.at(196, 248), 10.0f / 19.0f, 1e-5);
  EXPECT_EQ(m.at(196, 249), 0.0f);

  // The donor's eyes are carried onto the target's frame first.
  const Landmarks106 donor = turned(target, 0.1f, 1.1f, -20, 10);
  const Plane512 carried = eye_region_mask(donor, target, std::nullopt, std::nullopt);
  EXPECT_EQ(carried.at(196, 220), 1.0f);
  EXPECT_EQ(carried.at(196, 252), 0.0f);

  // One mesh list alone: the 106-point outlines serve both faces.
  const MeshPoints mesh(478, Point2f{256, 256});
  EXPECT_EQ(eye_region_mask(target, target, mesh, std::nullopt).values(), m.values());
  EXPECT_EQ(eye_region_mask(target, target, std::nullopt, mesh).values(), m.values());
}

TEST(EyeRegion, MeshOutlinesAreUsedWhenBothFacesHaveThem) {
  const Landmarks106 target = synthetic_face();
  MeshPoints mesh(478, Point2f{0, 0});
  const auto ring = [&](std::span<const uint16_t> idx, float cx) {
    for (std::size_t i = 0; i < idx.size(); ++i) {
      const float t = float(i) / float(idx.size()) * 6.2831853f;
      mesh[idx[i]] = {cx + 30 * std::cos(t), 250 + 12 * std::sin(t)};
    }
  };
  ring(kMeshEyeA, 330);
  ring(kMeshEyeB, 180);
  const Plane512 m = eye_region_mask(target, target, mesh, mesh);
  EXPECT_EQ(m.at(330, 250), 1.0f);  // inside the mesh eye, outside the 106-point one
  EXPECT_EQ(m.at(180, 250), 1.0f);
  const Plane512 by_landmarks = eye_region_mask(target, target, std::nullopt, std::nullopt);
  EXPECT_EQ(by_landmarks.at(196, 212), 1.0f);  // a 106-point eye pixel the mesh eyes miss
  EXPECT_LT(m.at(196, 212), 1.0f);
  // A mesh list too short for any outline draws nothing.
  const MeshPoints short_mesh(100, Point2f{256, 256});
  const Plane512 empty = eye_region_mask(target, target, short_mesh, short_mesh);
  EXPECT_TRUE(std::all_of(empty.values().begin(), empty.values().end(), [](float v) { return v == 0; }));
}

// A frontal face keeps its contour; a turned one whose far cheek runs
// through the eye's outer corner gets it moved out beside the eye, the
// chin and the near side untouched.
TEST(ContourClearOfEyes, MovesOnlyAContourThatCutsAnEye) {
  const auto same = [](const Point2f& a, const Point2f& b) { return a.x == b.x && a.y == b.y; };
  const Landmarks106 frontal = synthetic_face(), kept = contour_clear_of_eyes(frontal);
  for (std::size_t i = 0; i < 106; ++i) EXPECT_TRUE(same(kept[i], frontal[i])) << "point " << i;
  Landmarks106 turned_face = frontal;
  // Eye 1 spans x 170..222 at y 220: pull the left cheek to x 175.
  for (uint8_t i : kContour)
    if (turned_face[i].x < 180 && std::fabs(turned_face[i].y - 220) < 40) turned_face[i].x = 175;
  const Landmarks106 moved = contour_clear_of_eyes(turned_face);
  for (uint8_t i : kContour) {
    const Point2f p = moved[i];
    if (turned_face[i].x < 256 && std::fabs(p.y - 220) < 26) {
      EXPECT_LE(p.x, 170 - 52.0f / 3 + 0.5f) << "contour point " << int(i);
    }
    if (turned_face[i].x > 256 || turned_face[i].y > 330) {
      EXPECT_EQ(p.x, turned_face[i].x) << "contour point " << int(i);
    }
    EXPECT_LE(p.x, turned_face[i].x);
  }
  for (std::size_t i = 33; i < 106; ++i) EXPECT_TRUE(same(moved[i], turned_face[i])) << "point " << i;
}

}  // namespace
}  // namespace zv::optimal_group_photo::fast_fusion
