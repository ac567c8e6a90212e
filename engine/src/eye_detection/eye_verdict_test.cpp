// Eye boxes, eye crops, the verdict of one face and the photo's eye output.

#include <gtest/gtest.h>

#include <map>

#include "eye_detection/eye_verdict.hpp"
#include "eye_detection/face_eye_state.hpp"

namespace zv::eye_detection {
namespace {

using affine_transform::Point2f;

// 478 points, the two contours drawn as ellipses around (cx, 118).
std::vector<Point2f> mesh(float half_width, float half_height) {
  std::vector<Point2f> pts(478, Point2f{128, 150});
  for (auto [contour, cx] : {std::pair{kContourA, 168.0f}, std::pair{kContourB, 88.0f}})
    for (size_t k = 0; k < 16; ++k) {
      const float t = 3.14159265f * float(k) / 8;
      pts[contour[k]] = {cx + half_width * std::cos(t), 118 + half_height * std::sin(t)};
    }
  return pts;
}

TEST(EyeBox, FlatAndNarrowContours) {
  // Flat: h 0 gives He 2 and flatness close to 1.
  const auto flat = eye_box(mesh(20, 0), kContourA, 362, 263);
  ASSERT_TRUE(flat);
  const float hx = (flat->x1 - flat->x0) / 2, hy = (flat->y1 - flat->y0) / 2;
  EXPECT_NEAR(hx, 0.774f * 46, 1e-3f);  // We = 1.15 × the corner distance 40
  EXPECT_NEAR(hy, std::max(hx * (0.35f + 0.12f * (0.22f - 2 / 46.0f) / 0.22f), 2.7f), 1e-3f);
  // Narrower than about 5.17 face pixels: no box.
  EXPECT_FALSE(eye_box(mesh(2.2f, 3), kContourA, 362, 263));
  EXPECT_TRUE(eye_box(mesh(2.3f, 3), kContourA, 362, 263));
  // A low eye fails on its half height instead.
  EXPECT_FALSE(eye_box(mesh(2.3f, 1), kContourA, 362, 263));
}

TEST(EyeCrop, ABoxPastTheLeftEdgeIsCutAndPaddedOnBothSides) {
  Rgb8Image face{256, 256, std::vector<uint8_t>(256 * 256 * 3, 50)};
  const auto crop = crop_eye_square(face, EyeBox{-20, 100, 20, 140});  // square 0..20 wide, 40 high
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->width, 40u);
  EXPECT_EQ(crop->height, 40u);
  const auto at = [&](uint32_t x, uint32_t y) { return crop->data[(size_t(y) * 40 + x) * 3]; };
  EXPECT_EQ(at(0, 20), 128);
  EXPECT_EQ(at(9, 20), 128);
  EXPECT_EQ(at(10, 20), 50);
  EXPECT_EQ(at(29, 20), 50);
  EXPECT_EQ(at(30, 20), 128);
  EXPECT_FALSE(crop_eye_square(face, EyeBox{-300, 10, -290, 20}));
}

TEST(EyeVerdict, BothEyesMustBeClosedBeyondTheThreshold) {
  const Rgb8Image face{256, 256, std::vector<uint8_t>(256 * 256 * 3, 90)};
  const auto pts = mesh(20, 9);
  // Face pixel = tile pixel / 2, tile at (100, 50) of side 512 in the photo.
  const TilePlacement placement{{2, 0, 0, 0, 2, 0}, 100, 50, 512};
  const struct {
    const char* name;
    float closed_a, closed_b;
    bool closed;
    float min_open;
  } cases[] = {{"wink", 0.97f, 0.05f, false, 0.03f},
               {"at the threshold", 0.9f, 0.9f, false, 0.1f},
               {"both closed", 0.95f, 0.99f, true, 0.01f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int call = 0;
    const EyeClassify classify = [&](const Rgb8Image&) -> Result<eye_classifier::EyeProbabilities> {
      const float closed = call++ == 0 ? c.closed_a : c.closed_b;
      return eye_classifier::EyeProbabilities{1 - closed, closed};
    };
    const auto v = judge_eyes(face, pts, placement, classify, 0.9f);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->closed, c.closed);
    EXPECT_NEAR(v->min_open, c.min_open, 1e-6f);
    ASSERT_EQ(v->regions.size(), c.closed ? 2u : 0u);
    if (c.closed) {
      // Contour A first; face x 168 → tile 336 → photo 100 + 336 / 2.
      const auto& a = v->regions[0];
      EXPECT_NEAR(a.x + a.width / 2, 100 + 168.0f, 1e-3f);
      EXPECT_NEAR(a.y + a.height / 2, 50 + 118.0f, 1e-3f);
      EXPECT_NEAR(v->regions[1].x + v->regions[1].width / 2, 100 + 88.0f, 1e-3f);
    }
  }
  const EyeClassify failing = [](const Rgb8Image&) -> Result<eye_classifier::EyeProbabilities> {
    return make_error("推理失败");
  };
  EXPECT_FALSE(judge_eyes(face, pts, placement, failing, 0.9f));
  EXPECT_FALSE(judge_eyes(face, std::vector<Point2f>(466), placement, failing, 0.9f));
}

// A face cut by the photo's edge: an eye whose centre lies past it is
// padding and is not judged, so the face is never closed-eyed on the other
// eye alone, and its least open eye is the one in the photo. A box wholly
// past the edge is judged on its clamped tile as any other.
TEST(EyeVerdict, AnEyePastThePhotosEdgeIsNotJudged) {
  const Rgb8Image face{256, 256, std::vector<uint8_t>(256 * 256 * 3, 90)};
  const auto pts = mesh(20, 9);
  // Eye A's centre at photo x 268, eye B's at 188, both at y 168.
  const struct {
    const char* name;
    uint32_t width, height;
    int calls;
  } cases[] = {{"both in", 400, 300, 2},      {"A past the right edge", 220, 300, 1},
               {"A just inside it", 269, 300, 2}, {"both past it", 150, 300, 2},
               {"both past the bottom", 400, 160, 2}, {"size not known", 0, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TilePlacement placement{{2, 0, 0, 0, 2, 0}, 100, 50, 512, c.width, c.height};
    int calls = 0;
    const EyeClassify shut = [&](const Rgb8Image&) -> Result<eye_classifier::EyeProbabilities> {
      ++calls;
      return eye_classifier::EyeProbabilities{0.02f, 0.98f};
    };
    const auto v = judge_eyes(face, pts, placement, shut, 0.9f);
    EXPECT_EQ(calls, c.calls);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->closed, c.calls == 2);
    EXPECT_NEAR(v->min_open, 0.02f, 1e-6f);
  }
}

TEST(MinOpenResult, ConcatenatesClosedFacesAndListsEveryFace) {
  FaceEyeState closed;
  closed.closed = true;
  closed.min_open = 0.02f;
  closed.regions = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  FaceEyeState not_counted = closed;
  not_counted.counted = false;
  FaceEyeState open;
  open.min_open = 0.8f;
  FaceEyeState unjudged;
  const auto out = build_min_open_result("/p/a.jpg", 640, 480, {closed, open, unjudged, not_counted}, "警告");
  EXPECT_EQ(out.path, "/p/a.jpg");
  EXPECT_TRUE(out.eyeState.hasClosedEyes);
  EXPECT_EQ(out.eyeState.faceCount, 4);
  EXPECT_EQ(out.eyeState.closedEyeRegions.size(), 4u);
  EXPECT_EQ(out.eyeState.imageWidth, 640u);
  EXPECT_EQ(out.faceMinEyeOpen, (std::vector<std::optional<float>>{0.02f, 0.8f, std::nullopt, 0.02f}));
  EXPECT_EQ(out.faceClosedEyes, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(out.error, "警告");
  const auto none = build_min_open_result("/p/b.jpg", 10, 20, {}, std::nullopt);
  EXPECT_FALSE(none.eyeState.hasClosedEyes);
  EXPECT_EQ(none.eyeState.faceCount, 0);
  EXPECT_EQ(none.eyeState.imageHeight, 20u);
  EXPECT_FALSE(none.error);
}

}  // namespace
}  // namespace zv::eye_detection
