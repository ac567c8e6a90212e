// The face's blemish removal keeps to the skin: what the parsing calls
// skin or nose, away from what it calls brows, eyes and mouth and from the
// hulls of those features' and the nostrils' 106 points, by a wider margin
// on a turned face.
#include "portrait_retouching/skin/face_flaw_skin.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "portrait_retouching/masks/testing/parsing_fixtures.hpp"

namespace zv::flaw_removal {
namespace {

using zv::testing::flat_plane;
using zv::testing::parsing_plane;
using zv::testing::parsing_record;

Rgb8Image flat(uint32_t w, uint32_t h, uint8_t v) { return Rgb8Image{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3, v)}; }

TEST(FaceFlawSkin, ABlemishChangesOnlyOnSureSkinAwayFromTheFeatures) {
  // A 100 × 100 crop at (20, 10) of the photo, skin of 100 with a dark
  // pixel of 40 at (50, 50) of the crop, which the removal changed to 100.
  const portrait_retouching::FaceRegion region{20, 10, 100, 100};
  Rgb8Image crop = flat(100, 100, 100);
  for (int ch = 0; ch < 3; ++ch) crop.data[(50 * 100 + 50) * 3 + std::size_t(ch)] = 40;
  // Lips (class 12) over the photo's columns 60 … 79 (the crop's 40 … 59).
  auto lips = [] { return parsing_plane([](std::size_t, std::size_t u) { return u >= 60 && u < 80 ? 1.0f : 0.0f; }); };
  // 106 points all at one place but the eye's ten (33 … 42) around photo
  // point (70, 60), the crop's (50, 50).
  auto eye_points = [] {
    bridge::FaceLandmark l;
    l.densePoints = std::vector<bridge::F32Pair>(106, bridge::F32Pair{0.0f, 0.0f});
    for (int i = 0; i < 10; ++i) (*l.densePoints)[33 + i] = {70.0f + (i < 5 ? -6.0f : 6.0f), 60.0f + (i % 5 - 2) * 2.0f};
    return l;
  };
  // Both eyes' ten points (33 … 42, 87 … 96) about photo points (70, 52)
  // and (`second_x`, 52): the crop's pixel is 4.5 below the first's hull,
  // beyond the margin of 2 but within three of it, on a face whose box is
  // 100 wide.
  auto two_eyes = [](float second_x) {
    bridge::FaceDetection f;
    f.faceParsing = parsing_record({{1, flat_plane(1.0f)}});
    f.box.width = f.box.height = 100;
    bridge::FaceLandmark l;
    l.densePoints = std::vector<bridge::F32Pair>(106, bridge::F32Pair{0.0f, 0.0f});
    for (const auto& [first, x] : {std::pair{33, 70.0f}, std::pair{87, second_x}})
      for (int i = 0; i < 10; ++i) (*l.densePoints)[first + i] = {x + (i < 5 ? -6.0f : 6.0f), 52.0f + (i % 5 - 2) * 2.0f};
    f.landmarks = l;
    return f;
  };
  struct Case {
    const char* name;
    std::function<bridge::FaceDetection()> face;
    int expected;  // the dark pixel's new value
  } cases[] = {
      {"sure skin", [] { bridge::FaceDetection f; f.faceParsing = parsing_record({{1, flat_plane(0.9f)}}); return f; }, 100},
      {"half sure skin: taken whole",
       [] { bridge::FaceDetection f; f.faceParsing = parsing_record({{1, flat_plane(0.5f)}}); return f; }, 100},
      {"less than half sure skin: left whole",
       [] { bridge::FaceDetection f; f.faceParsing = parsing_record({{1, flat_plane(0.45f)}}); return f; }, 40},
      {"not skin", [] { bridge::FaceDetection f; f.faceParsing = parsing_record({{1, flat_plane(0.2f)}}); return f; }, 40},
      {"on the nose's wing",
       [] { bridge::FaceDetection f; f.faceParsing = parsing_record({{1, flat_plane(0.1f)}, {10, flat_plane(0.9f)}}); return f; },
       100},
      {"on the lips",
       [&] { bridge::FaceDetection f; f.faceParsing = parsing_record({{1, flat_plane(1.0f)}, {12, lips()}}); return f; },
       40},
      {"by the eye's points",
       [&] {
         bridge::FaceDetection f;
         f.faceParsing = parsing_record({{1, flat_plane(1.0f)}});
         f.landmarks = eye_points();
         return f;
       },
       40},
      {"beside the eye of a face seen from the front (eyes half the box apart)", [&] { return two_eyes(120.0f); }, 100},
      {"beside the eye of a turned face (eyes a fifth of the box apart)", [&] { return two_eyes(90.0f); }, 40},
      {"no parsing", [] { return bridge::FaceDetection{}; }, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rgb8Image cleaned = crop;
    for (int ch = 0; ch < 3; ++ch) cleaned.data[(50 * 100 + 50) * 3 + std::size_t(ch)] = 100;
    const std::size_t kept = keep_on_face_skin(cleaned, crop, region, c.face());
    EXPECT_EQ(int(cleaned.data[(50 * 100 + 50) * 3]), c.expected);
    EXPECT_EQ(kept, c.expected == 40 ? 0u : 1u);
    cleaned.data[(50 * 100 + 50) * 3] = cleaned.data[(50 * 100 + 50) * 3 + 1] = cleaned.data[(50 * 100 + 50) * 3 + 2] = 40;
    EXPECT_EQ(cleaned.data, crop.data) << "another pixel changed";
  }
}

TEST(FaceFlawSkin, EachBlemishIsTakenOrLeftWhole) {
  // A 100 × 100 crop at the photo's origin, skin on its columns below
  // `skin_to`; the removal changed a dark spot of `side` × `side` pixels
  // from (`x`, 40), 40 on skin of 100, to 100.
  struct Case {
    const char* name;
    int x, side;
    std::size_t skin_to;
    bool taken;
  } cases[] = {
      {"a spot on skin", 40, 10, 100, true},
      {"a spot reaching past the skin's edge by less than half", 40, 10, 46, true},
      {"a spot mostly off the skin", 40, 10, 43, false},
      {"a spot cut by the crop's border", 0, 10, 100, false},
  };
  const portrait_retouching::FaceRegion region{0, 0, 100, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge::FaceDetection face;
    face.faceParsing =
        parsing_record({{1, parsing_plane([&](std::size_t, std::size_t u) { return u < c.skin_to ? 1.0f : 0.0f; })}});
    Rgb8Image crop = flat(100, 100, 100);
    for (int y = 40; y < 40 + c.side; ++y)
      for (int x = c.x; x < c.x + c.side; ++x)
        for (int ch = 0; ch < 3; ++ch) crop.data[(std::size_t(y) * 100 + std::size_t(x)) * 3 + std::size_t(ch)] = 40;
    Rgb8Image cleaned = flat(100, 100, 100);
    const std::size_t kept = keep_on_face_skin(cleaned, crop, region, face);
    EXPECT_EQ(kept, c.taken ? std::size_t(c.side * c.side) : 0u);
  }
}

TEST(FaceFlawSkin, ASpotReachingAFeatureGoesUpToItsOutlineOrBackWhole) {
  // A dark square spot (40 on 100) of `side` pixels from column 40 and
  // row 40 of a 100 x 100 crop on sure skin, which the removal takes to
  // 100, and the points of a feature (the nostrils' six, the mouth's or
  // the first eye's on six places, repeated) on a rectangle over rows 10
  // ... 90 whose right edge is at `edge`. The other points lie at the
  // origin: with both eyes there the face counts as turned, and the
  // mouth's margin is 6 pixels, the nostrils' 3; with the first eye placed
  // it does not, and the eye's is 2. A feature's outline reaches a pixel
  // past its hull.
  enum class Feature { Nostrils, Mouth, Eye };
  struct Case {
    const char* name;
    Feature feature;
    int side;
    float edge;
    int taken_from;  // the spot's columns from this one on go, the rest stay
  } cases[] = {
      {"clear of the nostrils and their margin", Feature::Nostrils, 12, 30.0f, 40},
      {"clear of the mouth and its margin", Feature::Mouth, 12, 30.0f, 40},
      {"two of its columns in the nostrils' margin: it goes whole", Feature::Nostrils, 12, 39.0f, 40},
      // What lies within the outline stays as dark beside the rest, which
      // then stands off too few sides.
      {"three of its columns in the nostrils' outline: back whole", Feature::Nostrils, 12, 42.0f, 52},
      {"five of its columns in the mouth's margin: it goes whole", Feature::Mouth, 12, 39.0f, 40},
      {"a mouth's corner shadow, larger than a spot: back whole", Feature::Mouth, 26, 45.0f, 66},
      {"five of its columns by an eye: back whole", Feature::Eye, 12, 43.0f, 52},
      {"most of it in the nostrils' outline: back whole", Feature::Nostrils, 12, 48.0f, 52},
  };
  const portrait_retouching::FaceRegion region{0, 0, 100, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int end = 40 + c.side;
    Rgb8Image crop = flat(100, 100, 100);
    for (int y = 40; y < end; ++y)
      for (int x = 40; x < end; ++x)
        for (int ch = 0; ch < 3; ++ch) crop.data[(std::size_t(y) * 100 + std::size_t(x)) * 3 + std::size_t(ch)] = 40;
    bridge::FaceDetection face;
    face.faceParsing = parsing_record({{1, flat_plane(1.0f)}});
    face.box.width = face.box.height = 100;
    bridge::FaceLandmark l;
    l.densePoints = std::vector<bridge::F32Pair>(106, bridge::F32Pair{0.0f, 0.0f});
    const bridge::F32Pair corners[] = {{c.edge - 20, 10}, {c.edge, 10}, {c.edge, 50}, {c.edge, 90}, {c.edge - 20, 90}, {c.edge - 20, 50}};
    const std::vector<std::size_t> points = c.feature == Feature::Nostrils ? std::vector<std::size_t>{79, 80, 81, 84, 85, 86}
                                            : c.feature == Feature::Mouth  ? std::vector<std::size_t>{52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71}
                                                                           : std::vector<std::size_t>{33, 34, 35, 36, 37, 38, 39, 40, 41, 42};
    for (std::size_t i = 0; i < points.size(); ++i) (*l.densePoints)[points[i]] = corners[i % 6];
    face.landmarks = l;
    Rgb8Image cleaned = flat(100, 100, 100);
    Rgb8Image expected = crop;
    for (int y = 40; y < end; ++y)
      for (int x = c.taken_from; x < end; ++x)
        for (int ch = 0; ch < 3; ++ch) expected.data[(std::size_t(y) * 100 + std::size_t(x)) * 3 + std::size_t(ch)] = 100;
    const std::size_t kept = keep_on_face_skin(cleaned, crop, region, face);
    EXPECT_EQ(kept, std::size_t(c.side * std::max(0, end - c.taken_from)));
    EXPECT_EQ(cleaned.data, expected.data) << "not as the outline cuts it";
  }
}

TEST(FaceFlawSkin, TheSearchIsBarredFromTheFeaturesAndTheNostrilsButNotTheNosesWings) {
  // The nose's fifteen points on a 100 x 100 crop at the photo's (10, 0):
  // the bridge (72 ... 76) down the middle, the wings' outer points (77, 78,
  // 82, 83) 20 pixels out to each side, the nostrils' (79 ... 81, 84 ... 86)
  // within 8 of the middle at rows 60 ... 66; every other point at the
  // photo's origin, off the crop.
  const portrait_retouching::FaceRegion region{10, 0, 100, 100};
  bridge::FaceDetection face;
  bridge::FaceLandmark l;
  l.densePoints = std::vector<bridge::F32Pair>(106, bridge::F32Pair{0.0f, 0.0f});
  auto& d = *l.densePoints;
  for (int i = 0; i < 5; ++i) d[72 + std::size_t(i)] = {60.0f, 30.0f + 6.0f * float(i)};
  d[77] = {40.0f, 56.0f}, d[78] = {41.0f, 60.0f}, d[82] = {80.0f, 56.0f}, d[83] = {79.0f, 60.0f};
  d[79] = {52.0f, 62.0f}, d[80] = {60.0f, 66.0f}, d[81] = {68.0f, 62.0f};
  d[84] = {55.0f, 65.0f}, d[85] = {65.0f, 65.0f}, d[86] = {60.0f, 60.0f};
  face.landmarks = l;
  const std::vector<std::uint8_t> barred = feature_pixels(face, region);
  ASSERT_EQ(barred.size(), 100u * 100u);
  auto at = [&](float photo_x, float photo_y) { return barred[std::size_t(photo_y) * 100 + std::size_t(photo_x - 10.0f)]; };
  EXPECT_EQ(at(60, 63), 1);  // between the nostrils
  EXPECT_EQ(at(51, 62), 1);  // a pixel beside the first nostril's point
  EXPECT_EQ(at(42, 58), 0);  // on the first wing
  EXPECT_EQ(at(60, 40), 0);  // on the bridge
  EXPECT_EQ(at(60, 90), 0);  // below the nose
  EXPECT_TRUE(feature_pixels(bridge::FaceDetection{}, region).empty());
}

TEST(FaceFlawSkin, ADimFaceIsLiftedToItsOwnSkinTone) {
  // A 200 × 200 crop at (10, 10) of the photo; skin of grey `level` on the
  // left half and `right` on the right half.
  const portrait_retouching::FaceRegion region{10, 10, 200, 200};
  auto crop_of = [](uint8_t left, uint8_t right) {
    Rgb8Image c = flat(200, 200, left);
    for (std::size_t y = 0; y < 200; ++y)
      for (std::size_t x = 100; x < 200; ++x)
        for (std::size_t ch = 0; ch < 3; ++ch) c.data[(y * 200 + x) * 3 + ch] = right;
    return c;
  };
  auto face_with = [](std::vector<std::pair<std::uint64_t, bridge::FloatArray2D>> planes) {
    bridge::FaceDetection f;
    f.faceParsing = parsing_record(std::move(planes));
    return f;
  };
  // Skin only on the photo's columns up to `until`.
  auto skin_until = [](std::size_t until) {
    return parsing_plane([until](std::size_t, std::size_t u) { return u < until ? 1.0f : 0.0f; });
  };
  const float lit = kLitSkinLuma * 255.0f;
  struct Case {
    const char* name;
    uint8_t left, right;
    std::function<bridge::FaceDetection()> face;
    float expected;
  } cases[] = {
      {"lit skin stays", 200, 200, [&] { return face_with({{1, flat_plane(0.9f)}}); }, 1.0f},
      {"skin just at the tone stays", uint8_t(lit + 1), uint8_t(lit + 1), [&] { return face_with({{1, flat_plane(0.9f)}}); },
       1.0f},
      {"dim skin is lifted to the tone", 60, 60, [&] { return face_with({{1, flat_plane(0.9f)}}); }, lit / 60.0f},
      {"very dark skin is lifted at most so far", 20, 20, [&] { return face_with({{1, flat_plane(0.9f)}}); }, kMostLift},
      // The median of the skin, not of the crop: a dark background beside
      // lit skin does not lift it.
      {"a dark background beside lit skin", 200, 30, [&] { return face_with({{1, skin_until(110)}}); }, 1.0f},
      {"lit hair beside dim skin", 60, 220, [&] { return face_with({{1, skin_until(110)}}); }, lit / 60.0f},
      {"unsure skin is not asked", 60, 60, [&] { return face_with({{1, flat_plane(0.5f)}}); }, 1.0f},
      {"skin under the lips is not skin", 60, 60,
       [&] { return face_with({{1, flat_plane(1.0f)}, {12, flat_plane(0.5f)}}); }, 1.0f},
      {"no parsing", 60, 60, [] { return bridge::FaceDetection{}; }, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(face_skin_lift(crop_of(c.left, c.right), region, c.face()), c.expected, 0.01f);
  }
  // A crop that does not fit its region is left as it is.
  EXPECT_EQ(face_skin_lift(flat(50, 50, 60), region, face_with({{1, flat_plane(0.9f)}})), 1.0f);
}

}  // namespace
}  // namespace zv::flaw_removal
