/*
 * Checks the stroke functions on small synthetic images whose results can be worked out by hand.
 * It goes from path points and coverage masks through clone, restore and blur strokes to
 * protection regions, preview scaling and loading the original. Position-coded images show where a
 * pixel came from, flat ones show whether it was touched. Most painting goes through
 * apply_clone_stamp_ops, so stroke order and the choice by kind are tested along with the
 * blending.
 */
#include "optimal_group_photo/clone_stamp.hpp"

#include <gtest/gtest.h>

#include "common/image/image_test_fixtures.hpp"

namespace zv::optimal_group_photo::clone_stamp {
namespace {

// Every pixel different, so a copy from the wrong offset shows.
Rgb8Image ramp(uint32_t w, uint32_t h) {
  // Red and green wrap past 255, but 7 and 11 are odd, so neither repeats within 256 columns or
  // rows.
  return testing_image::painted_rgb(w, h, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 3>{uint8_t(x * 7), uint8_t(y * 11), uint8_t((x * 5 + y * 3) % 256)};
  });
}

Rgb8Image flat(uint32_t w, uint32_t h, uint8_t v) { return {w, h, std::vector<uint8_t>(size_t(w) * h * 3, v)}; }

// The defaults, full opacity and a hard brush, replace covered pixels completely, so tests can
// compare exact colours.
OgpCloneStampStroke stroke(int32_t kind, std::vector<float> points, float radius, float sx = 0, float sy = 0,
                           float opacity = 1, float hardness = 1) {
  OgpCloneStampStroke s;
  s.kind = kind;
  s.points = std::move(points);
  s.brushRadius = radius;
  s.sourceX = sx;
  s.sourceY = sy;
  s.opacity = opacity;
  s.hardness = hardness;
  return s;
}

// No bounds check: x and y must lie inside the image.
std::array<uint8_t, 3> at(const Rgb8Image& img, uint32_t x, uint32_t y) {
  const uint8_t* p = &img.data[(size_t(y) * img.width + x) * 3];
  return {p[0], p[1], p[2]};
}

// Counts pixels, not bytes, and expects both images to have the same size.
size_t changed(const Rgb8Image& a, const Rgb8Image& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.data.size(); i += 3) n += a.data[i] != b.data[i] || a.data[i + 1] != b.data[i + 1] || a.data[i + 2] != b.data[i + 2];
  return n;
}

TEST(CloneStampPath, ResamplesEveryHalfRadiusAndKeepsCarry) {
  const std::vector<StrokePoint> line = {{0, 0}, {10, 0}};
  std::vector<StrokePoint> got = resample_path(line, 4);  // spacing 2
  // Length 10 at spacing 2 gives dabs at 0, 2, 4, 6, 8 and 10, both ends included.
  ASSERT_EQ(got.size(), 6u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i].x, float(2 * i));
  // 3 then 3 more: the dab at 2 on the first segment, then 4 (carry 1) and 6.
  got = resample_path(std::vector<StrokePoint>{{0, 0}, {3, 0}, {3, 0}, {6, 0}}, 4);
  // The repeated point makes a segment of length zero, which must neither add a dab nor lose the
  // carried distance.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_FLOAT_EQ(got[1].x, 2);
  EXPECT_FLOAT_EQ(got[2].x, 4);
  EXPECT_FLOAT_EQ(got[3].x, 6);
  // A single click has no length but must still leave one dab.
  EXPECT_EQ(resample_path(std::vector<StrokePoint>{{5, 5}}, 4).size(), 1u);
  EXPECT_TRUE(resample_path({}, 4).empty());
  // Five values: the trailing one is dropped.
  const std::vector<float> five = {1, 2, 3, 4, 5};
  const std::vector<StrokePoint> pts = points_from_flat(five);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_FLOAT_EQ(pts[1].y, 4);
}

TEST(CloneStampMask, SmallRadiusIsAThreeByThreeStampAndDabsTakeTheMaximum) {
  const std::vector<StrokePoint> one = {{5, 5}};
  // Radii below 1 are treated as 1, so 0.3 and 1.0 have to give identical masks, while 1.5 needs a
  // wider box.
  const auto small = stroke_mask(20, 20, one, 0.3f, 1);
  const auto unit = stroke_mask(20, 20, one, 1.0f, 1);
  const auto wider = stroke_mask(20, 20, one, 1.5f, 1);
  ASSERT_TRUE(small && unit && wider);
  EXPECT_EQ(small->coverage, unit->coverage);
  EXPECT_EQ(small->x0, unit->x0);
  EXPECT_NE(small->width, wider->width);
  // A radius-1 brush covers the stamp's centre cell only.
  size_t covered = 0;
  for (uint32_t y = small->y0; y < small->y0 + small->height; ++y)
    for (uint32_t x = small->x0; x < small->x0 + small->width; ++x)
      if (small->at(x, y) > 0) {
        // The mask's box is larger than what it covers, so the loop counts cells above zero
        // instead of trusting width and height.
        ++covered;
        EXPECT_EQ(x, 5u);
        EXPECT_EQ(y, 5u);
      }
  EXPECT_EQ(covered, 1u);

  // Soft brush: a ramp from the centre; overlapping dabs never exceed 1.
  const auto soft = stroke_mask(40, 40, std::vector<StrokePoint>{{20, 20}, {20.5f, 20}}, 6, 0);
  ASSERT_TRUE(soft);
  float peak = 0;
  for (float v : soft->coverage) peak = std::max(peak, v);
  EXPECT_LE(peak, 1.0f);
  EXPECT_GT(soft->at(20, 20), soft->at(23, 20));
  EXPECT_GT(soft->at(23, 20), 0.0f);
  // x = 27 is 7 from the first dab and 6.5 from the second, both beyond the radius of 6.
  EXPECT_FLOAT_EQ(soft->at(27, 20), 0.0f);

  // A stroke wholly off the image, or an image without width, gives no mask at all, which the
  // paint functions take as nothing to do.
  EXPECT_FALSE(stroke_mask(20, 20, std::vector<StrokePoint>{{-50, -50}}, 2, 1));
  EXPECT_FALSE(stroke_mask(0, 20, one, 2, 1));
}

TEST(CloneStampPaint, CloneCopiesFromTheSnapshotAtTheFirstPointsOffset) {
  const Rgb8Image src = ramp(40, 40);
  // Two clones: the second reads the photo as before the first.
  Rgb8Image img = src;
  // The offsets are (15, 15) and (−15, −15), and each stroke's source is the other's target.
  // Reading the live image, the second would get back the pixels the first had just copied.
  const std::vector<OgpCloneStampStroke> two = {stroke(0, {10, 10}, 3, 25, 25), stroke(0, {25, 25}, 3, 10, 10)};
  apply_clone_stamp_ops(img, nullptr, two, 1);
  EXPECT_EQ(at(img, 10, 10), at(src, 25, 25));
  EXPECT_EQ(at(img, 11, 10), at(src, 26, 25));
  EXPECT_EQ(at(img, 25, 25), at(src, 10, 10));
  EXPECT_EQ(at(img, 0, 0), at(src, 0, 0));

  // A source partly outside repeats the edge pixels; kind 7 and −1 clone too.
  for (int32_t kind : {0, 7, -1}) {
    Rgb8Image edge = src;
    // The offset is (29, −10). Pixel (11, 9) would read (40, −1), which is clamped to (39, 0),
    // while (9, 10) reads (38, 0), still inside.
    apply_clone_stamp_ops(edge, nullptr, std::vector{stroke(kind, {10, 10}, 3, 39, 0)}, 1);
    EXPECT_EQ(at(edge, 10, 10), at(src, 39, 0)) << kind;
    EXPECT_EQ(at(edge, 11, 9), at(src, 39, 0)) << kind;
    EXPECT_EQ(at(edge, 9, 10), at(src, 38, 0)) << kind;
  }
}

TEST(CloneStampPaint, RestoreKindsPaintTheOriginal) {
  const Rgb8Image original = ramp(60, 30);
  const Rgb8Image edited = flat(60, 30, 128);
  const std::vector<float> path = {10, 15, 50, 15};

  Rgb8Image none = edited;
  // Without an original a restore stroke is skipped; it must not fall through to cloning.
  apply_clone_stamp_ops(none, nullptr, std::vector{stroke(1, path, 4)}, 1);
  EXPECT_EQ(none.data, edited.data);

  Rgb8Image k1 = edited, k3 = edited, k4 = edited;
  apply_clone_stamp_ops(k1, &original, std::vector{stroke(1, path, 4)}, 1);
  apply_clone_stamp_ops(k3, &original, std::vector{stroke(3, path, 4)}, 1);
  apply_clone_stamp_ops(k4, &original, std::vector{stroke(4, path, 4)}, 1);
  EXPECT_EQ(k1.data, k3.data);
  // The dabs lie 2 px apart under a radius of 4, so the whole line between the end points is fully
  // covered.
  for (uint32_t x = 10; x <= 50; ++x) EXPECT_EQ(at(k1, x, 15), at(original, x, 15)) << x;
  // Kind 4: two separate discs, nothing between them.
  EXPECT_EQ(at(k4, 10, 15), at(original, 10, 15));
  EXPECT_EQ(at(k4, 50, 15), at(original, 50, 15));
  // x = 30 is 20 px from either point, far outside both discs of radius 4.
  EXPECT_EQ(at(k4, 30, 15), at(edited, 30, 15));
  EXPECT_FALSE(needs_original(std::vector{stroke(0, path, 4), stroke(2, path, 4)}));
  EXPECT_TRUE(needs_original(std::vector{stroke(0, path, 4), stroke(4, path, 4)}));
}

TEST(CloneStampBlur, BlursOnceAfterEveryOtherStroke) {
  // A sharp vertical edge; a clone moves it, a blur softens wherever listed.
  Rgb8Image src = flat(60, 40, 0);
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 30; x < 60; ++x)
      for (int c = 0; c < 3; ++c) src.data[(size_t(y) * 60 + x) * 3 + size_t(c)] = 240;
  // Covers a band about 5 px either side of x = 20, which holds no edge until the clone has moved
  // one there.
  const OgpCloneStampStroke blur = stroke(2, {20, 10, 20, 30}, 5, 0, 0, 1, 1);
  // Offset (10, 0): the edge at x = 30 is copied to x = 20.
  const OgpCloneStampStroke clone = stroke(0, {20, 20}, 8, 30, 20);

  Rgb8Image blur_first = src, clone_first = src, clone_only = src;
  apply_clone_stamp_ops(blur_first, nullptr, std::vector{blur, clone}, 1);
  apply_clone_stamp_ops(clone_first, nullptr, std::vector{clone, blur}, 1);
  apply_clone_stamp_ops(clone_only, nullptr, std::vector{clone}, 1);
  // Were blurs run in list order, the clone would paint its sharp edge over the blur in one of the
  // two images.
  EXPECT_EQ(blur_first.data, clone_first.data);
  // Equal images alone would also result from a blur that does nothing.
  EXPECT_GT(changed(blur_first, clone_only), 0u);
  // The clone put the edge at x = 20; after the blur it steps in between.
  const uint8_t mid = at(blur_first, 20, 20)[0];
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 240);
  // Outside the union box nothing moves.
  EXPECT_EQ(at(blur_first, 20, 2), at(src, 20, 2));
  EXPECT_EQ(at(blur_first, 40, 20), at(src, 40, 20));

  // Opacity 0: coverage 0, nothing changes; a flat photo stays flat.
  Rgb8Image faint = src;
  apply_clone_stamp_ops(faint, nullptr, std::vector{stroke(2, {30, 20}, 6, 0, 0, 0, 1)}, 1);
  EXPECT_EQ(faint.data, src.data);
  Rgb8Image grey = flat(30, 30, 77);
  // On a flat photo the blur must return the same value, 77, even at scale 3, so no brightness is
  // lost to rounding or at borders.
  apply_clone_stamp_ops(grey, nullptr, std::vector{stroke(2, {15, 15}, 6, 0, 0, 1, 1)}, 3);
  EXPECT_EQ(grey.data, flat(30, 30, 77).data);
}

TEST(CloneStampBlur, WeighsCoverageTimesTheStrokesOpacityOnce) {
  // Alternating columns: a blur of any sigma moves every covered pixel.
  Rgb8Image src = flat(40, 20, 0);
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 40; x += 2)
      for (int c = 0; c < 3; ++c) src.data[(size_t(y) * 40 + x) * 3 + size_t(c)] = 200;
  for (const float o : {0.2f, 0.5f, 0.8f}) {
    SCOPED_TRACE(o);
    // The same sigma at full weight: opacity 1 with the blur scale that
    // brings 1.75 down to the sigma of opacity o.
    Rgb8Image full = src;
    // For opacity 0.5 the scale is (0.65 + 0.55) / 1.75, about 0.686, which brings 1.75 down to
    // 1.2.
    apply_clone_stamp_ops(full, nullptr, std::vector{stroke(2, {20, 10}, 6, 0, 0, 1, 1)}, (0.65f + 1.1f * o) / 1.75f);
    Rgb8Image faded = src;
    apply_clone_stamp_ops(faded, nullptr, std::vector{stroke(2, {20, 10}, 6, 0, 0, o, 1)}, 1);
    // These columns are at most 4 px from the centre of a hard brush of radius 6, so coverage is
    // full and only the opacity sets the weight.
    for (uint32_t x = 16; x <= 24; ++x) {
      const float p = at(src, x, 10)[0];
      const float b = at(full, x, 10)[0];
      // A large shift is needed for the test to mean anything. Weighing opacity 0.5 twice would
      // give a quarter of the shift instead of half, at least 5 levels off and well past the
      // tolerance.
      ASSERT_GT(std::abs(b - p), 20.0f) << x;
      EXPECT_NEAR(at(faded, x, 10)[0], p + o * (b - p), 1.5f) << x;
    }
  }
}

TEST(CloneStampProtect, EraserLeavesItsProtectionRegionsAsTheyAre) {
  const Rgb8Image original = ramp(60, 40);
  const Rgb8Image edited = flat(60, 40, 128);
  // A hard dab of radius 10 at (30, 20); the ellipse covers its right half.
  OgpCloneStampStroke erase = stroke(1, {30, 20}, 10, 0, 0, 1, 1);
  // The fields are shape, x, y, width, height. Shape 1 is the ellipse in this box: centre (45,
  // 20), radii 15, touching x = 30 at its leftmost point.
  erase.protectionRegions = std::vector<bridge::OgpStrokeProtectionRegion>{{1, 30, 5, 30, 30}};
  struct Probe {
    uint32_t x, y;
    bool restored;
  };
  // All probes lie within the dab. (31, 20) is 14 from the ellipse's centre and so protected; (30,
  // 12) is inside the region's box but outside the ellipse, so it is restored.
  const Probe probes[] = {{22, 20, true}, {28, 20, true}, {31, 20, false}, {38, 20, false}, {30, 12, true}};
  // All three restore kinds must respect the regions, including the one that skips resampling.
  for (const int32_t kind : {1, 3, 4}) {
    SCOPED_TRACE(kind);
    OgpCloneStampStroke s = erase;
    s.kind = kind;
    Rgb8Image img = edited;
    apply_clone_stamp_ops(img, &original, std::vector{s}, 1);
    for (const Probe& p : probes)
      EXPECT_EQ(at(img, p.x, p.y), p.restored ? at(original, p.x, p.y) : at(edited, p.x, p.y)) << p.x << "," << p.y;
  }
  // A rectangle (shape 0) cuts its whole box; a clone stroke ignores regions.
  OgpCloneStampStroke boxed = erase;
  // The box runs from (25, 15) up to but not including (35, 25). Its corner pixels (25, 15) and
  // (34, 24) stay edited, while (24, 20) and (30, 25), just outside, are restored.
  boxed.protectionRegions = std::vector<bridge::OgpStrokeProtectionRegion>{{0, 25, 15, 10, 10}};
  Rgb8Image img = edited;
  apply_clone_stamp_ops(img, &original, std::vector{boxed}, 1);
  EXPECT_EQ(at(img, 25, 15), at(edited, 25, 15));
  EXPECT_EQ(at(img, 34, 24), at(edited, 34, 24));
  EXPECT_EQ(at(img, 24, 20), at(original, 24, 20));
  EXPECT_EQ(at(img, 30, 25), at(original, 30, 25));
  Rgb8Image cloned = original;
  OgpCloneStampStroke clone = boxed;
  clone.kind = 0;
  clone.sourceX = 10;
  clone.sourceY = 20;
  Rgb8Image unprotected = original;
  // The regions are removed for the reference and put back for the second run, so they are the
  // only difference between the two.
  clone.protectionRegions.reset();
  apply_clone_stamp_ops(unprotected, nullptr, std::vector{clone}, 1);
  clone.protectionRegions = boxed.protectionRegions;
  apply_clone_stamp_ops(cloned, nullptr, std::vector{clone}, 1);
  EXPECT_EQ(cloned.data, unprotected.data);

  // Preview to image scale moves the regions with the points.
  const auto scaled = scale_strokes_to_image(std::vector{erase}, 30, 20, 60, 40);
  ASSERT_TRUE(scaled[0].protectionRegions);
  const bridge::OgpStrokeProtectionRegion r = scaled[0].protectionRegions->at(0);
  EXPECT_EQ(r.shape, 1);
  EXPECT_FLOAT_EQ(r.x, 60);
  EXPECT_FLOAT_EQ(r.y, 10);
  EXPECT_FLOAT_EQ(r.width, 60);
  EXPECT_FLOAT_EQ(r.height, 60);
  // Missing regions must stay missing after scaling, not turn into an empty list.
  EXPECT_FALSE(scale_strokes_to_image(std::vector{stroke(1, {1, 1}, 2)}, 30, 20, 60, 40)[0].protectionRegions);
}

TEST(CloneStampScale, PreviewStrokesScaleToTheImage) {
  // The fifth value, 99, is an x without a y and must disappear from the scaled points.
  const std::vector<OgpCloneStampStroke> in = {stroke(3, {10, 20, 30, 40, 99}, 4, 5, 6, 0.5f, 0.25f)};
  const auto out = scale_strokes_to_image(in, 100, 50, 400, 100);
  ASSERT_EQ(out.size(), 1u);
  // Factors are 400 / 100 = 4 in x and 100 / 50 = 2 in y; their mean, 3, scales the radius and is
  // also the blur scale.
  EXPECT_EQ(out[0].points, (std::vector<float>{40, 40, 120, 80}));
  EXPECT_FLOAT_EQ(out[0].brushRadius, 4 * 3.0f);
  EXPECT_FLOAT_EQ(out[0].sourceX, 20);
  EXPECT_FLOAT_EQ(out[0].sourceY, 12);
  EXPECT_EQ(out[0].kind, 3);
  EXPECT_FLOAT_EQ(out[0].opacity, 0.5f);
  EXPECT_FLOAT_EQ(preview_blur_scale(100, 50, 400, 100), 3.0f);
  // Preview width 0: x factors 1, blur scale 1.
  const auto zero = scale_strokes_to_image(in, 0, 50, 400, 100);
  EXPECT_EQ(zero[0].points, (std::vector<float>{10, 40, 30, 80}));
  // The y factor is still 2 here, but the blur scale does not use it: one preview side of 0 is
  // enough to give 1.
  EXPECT_FLOAT_EQ(preview_blur_scale(0, 50, 400, 100), 1.0f);
}

TEST(CloneStampOriginal, OpensAndResizesOrNamesThePath) {
  const std::string dir = testing_image::temp_dir("clone_stamp_original");
  const std::string path = dir + "/o.jpg";
  testing_image::write_file(path, testing_image::make_jpeg(testing_image::pattern(40, 20)));
  const Result<Rgb8Image> same = open_original_for_restore(path, 40, 20);
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->width, 40u);
  // 40 × 20 asked for as 10 × 30 changes the aspect, so both sides must come out exactly as
  // requested.
  const Result<Rgb8Image> squeezed = open_original_for_restore(path, 10, 30);
  ASSERT_TRUE(squeezed.ok());
  EXPECT_EQ(squeezed->width, 10u);
  EXPECT_EQ(squeezed->height, 30u);
  const std::string missing = dir + "/missing.jpg";
  const Result<Rgb8Image> bad = open_original_for_restore(missing, 10, 10);
  ASSERT_FALSE(bad.ok());
  // Only the start is compared, as the text after the path comes from the decoder.
  EXPECT_EQ(bad.message().rfind("open original for restore: " + missing, 0), 0u) << bad.message();
}

}  // namespace
}  // namespace zv::optimal_group_photo::clone_stamp
