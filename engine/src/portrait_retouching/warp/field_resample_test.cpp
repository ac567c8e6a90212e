/*
 * Checks field warps over float planes, windowed masks and 8-bit rows and images. Small
 * hand-computed cases fix the sampling rules first: clamping at the edges, bilinear weights and
 * truncation. Larger generated fields then compare one route with another: a windowed mask with
 * its whole plane, and the RGB warp with cv::remap.
 */
#include "portrait_retouching/warp/field_resample.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "portrait_retouching/warp/testing/warp_fixtures.hpp"

namespace zv::face_slimming {
namespace {

using warp::testing::constant_field;

// 4 columns × 3 rows, value 10·row + column.
FloatMask ramp_plane() {
  // The constructor and at() take the row first, while the test cases and constant_field take the
  // column first.
  FloatMask m(3, 4);
  for (std::size_t y = 0; y < 3; ++y)
    for (std::size_t x = 0; x < 4; ++x) m.at(y, x) = float(10 * y + x);
  return m;
}

// Each case warps one pixel with a 1 × 1 field and reads it back. For (0.5, 0) at column 1, row 1
// the sample is 0.5 · 11 + 0.5 · 12 = 11.5. For a dy of 7.5 at column 2, row 0 the point clamps to
// row 2, which holds 22.
TEST(PlaneWarp, DisplacementCases) {
  struct Case {
    const char* name;
    float dx, dy;
    std::size_t x, y;
    float expected;
  } cases[] = {
      {"zero keeps the value", 0, 0, 1, 1, 11},
      {"(1, 0) copies the right-hand neighbour", 1, 0, 1, 1, 12},
      {"(0.5, 0) averages with it", 0.5f, 0, 1, 1, 11.5f},
      {"beyond the left edge samples the edge", -9, 0, 1, 1, 10},
      {"beyond the bottom samples the edge", 0, 7.5f, 2, 0, 22},
      {"last column's right neighbour is itself", 0.5f, 0, 3, 2, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FloatMask plane = ramp_plane();
    const FloatMask out = warp_plane_by_displacement(plane, constant_field(int(c.x), int(c.y), 1, 1, c.dx, c.dy));
    EXPECT_FLOAT_EQ(out.at(c.y, c.x), c.expected);
    // Putting the original value back at the one warped pixel lets a single whole-plane comparison
    // cover the rest.
    FloatMask rest = out;
    rest.at(c.y, c.x) = plane.at(c.y, c.x);
    EXPECT_EQ(rest, plane);  // pixels outside the field keep their values
  }
}

// The 8 × 5 field at (-2, -1) spans columns -2 … 5 and rows -1 … 3 of a 4 × 3 plane, so it
// overhangs all four edges.
TEST(PlaneWarp, AFieldReachingPastThePlaneIsClipped) {
  const FloatMask plane = ramp_plane();
  // Two columns and a row beyond every edge, shifting right by one.
  const FloatMask out = warp_plane_by_displacement(plane, constant_field(-2, -1, 8, 5, 1, 0));
  // A shift of one reads the right-hand neighbour; column 3 has none and clamps to itself, hence
  // the min.
  for (std::size_t y = 0; y < 3; ++y)
    for (std::size_t x = 0; x < 4; ++x) EXPECT_FLOAT_EQ(out.at(y, x), plane.at(y, std::min<std::size_t>(x + 1, 3)));
  EXPECT_EQ(warp_plane_by_displacement(plane, constant_field(10, 0, 3, 3, 1, 0)), plane);  // wholly outside
  auto short_field = constant_field(0, 0, 2, 2, 1, 0);
  short_field.dy.pop_back();  // malformed: changes nothing
  EXPECT_EQ(warp_plane_by_displacement(plane, short_field), plane);
}

// A mask that is 0 outside a window warps over a window of its own to the
// whole plane's values, a field past the image's corner included.
TEST(PlaneWarp, AWindowedMaskTakesTheWholePlanesValues) {
  const std::uint32_t w = 60, h = 50;
  // The corners are inclusive, so the blob is 16 columns by 9 rows and the mask size needs the +
  // 1.
  const models::ImageRect blob{15, 20, 30, 28};
  FloatMask plane(h, w);
  MaskWindow window{blob, FloatMask(blob.y1 - blob.y0 + 1, blob.x1 - blob.x0 + 1)};
  // Values run from 0.1 to 0.9 and are never 0 inside the blob, so a window that cuts off a
  // contributing pixel shows as a difference.
  for (std::uint32_t y = blob.y0; y <= blob.y1; ++y)
    for (std::uint32_t x = blob.x0; x <= blob.x1; ++x)
      plane.at(y, x) = window.mask.at(y - blob.y0, x - blob.x0) = 0.1f + float((x * 7 + y * 3) % 9) / 10.0f;
  // The first field lies inside the image; the second starts 6 columns left of it and 4 rows
  // above, and still covers the blob.
  for (const auto& [x0, y0] : {std::pair{5, 10}, std::pair{-6, -4}}) {
    SCOPED_TRACE(x0);
    FaceDisplacementField field = constant_field(x0, y0, 48, 34, 0, 0);
    for (std::size_t j = 0; j < field.height; ++j)
      for (std::size_t k = 0; k < field.width; ++k) {
        // Offsets change from pixel to pixel and are mostly fractional, so samples near the blob's
        // border mix its values with the zeros around it.
        field.dx[j * field.width + k] = 8.0f * std::sin(float(j) * 0.3f) + float(k % 5) * 0.37f;
        field.dy[j * field.width + k] = 6.0f * std::cos(float(k) * 0.2f) - float(j % 3) * 0.41f;
      }
    const FloatMask whole = warp_plane_by_displacement(plane, field);
    const MaskWindow warped = warp_plane_window_by_displacement(window, w, h, field);
    // The comparison is exact, without a tolerance: the windowed route has to reproduce the
    // whole-plane floats.
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) ASSERT_EQ(warped.at_image(y, x), whole.at(y, x)) << x << "," << y;
    // Only the points that sample the blob widen the window.
    EXPECT_LT(std::size_t(warped.rect.x1 - warped.rect.x0 + 1) * (warped.rect.y1 - warped.rect.y0 + 1),
              std::size_t(field.width) * field.height / 2);
  }
}

TEST(ImageWarpRow, TruncatesAndClampsTheSourcePoint) {
  // Three grey pixels, 254, 255 and 9. A step of 0.99 from the first gives 254.99, which rounding
  // would turn into 255 and truncation keeps at 254.
  const Rgb8Image row{3, 1, {254, 254, 254, 255, 255, 255, 9, 9, 9}};
  EXPECT_EQ(warp_image_row(row, 3, 1, constant_field(0, 0, 1, 1, 0.99f, 0), 0),
            (std::vector<std::uint8_t>{254, 254, 254}));
  EXPECT_EQ(warp_image_row(row, 3, 1, constant_field(1, 0, 2, 1, 0, 0), 0),
            (std::vector<std::uint8_t>{255, 255, 255, 9, 9, 9}));
  // The clamp takes the smaller of the passed and the source's own size.
  EXPECT_EQ(warp_image_row(row, 2, 1, constant_field(0, 0, 1, 1, 5, 0), 0),
            (std::vector<std::uint8_t>{255, 255, 255}));
}

TEST(ImageWarpByField, MatchesRemapAndClipsAFieldPastTheImage) {
  // The field covers columns -3 … 8 and rows 2 … 13 of a 14 × 11 image, so it is clipped on the
  // left and at the bottom while rows 0 and 1 stay outside it.
  const Rgb8Image src = warp::testing::pattern_rgb8(14, 11);
  const auto field = warp::testing::make_field(-3, 2, 12, 12, [](std::uint32_t k, std::uint32_t j) {
    return std::pair{warp::testing::grid_step(k, j, 3), warp::testing::grid_step(j, k, 4)};
  });
  // These planes are zero outside the field, so the reference remap copies those pixels just as
  // the field warp leaves them.
  const auto [dx, dy] = warp::testing::summed_planes(14, 11, {&field});
  const Rgb8Image out = warp_image_by_field(src, field);
  const Rgb8Image expected = warp::testing::remap_reference(src, dx, dy);
  // One level of slack is needed because cv::remap rounds its 8-bit result and the warp truncates.
  EXPECT_LE(warp::testing::max_level_difference(out, expected), 1);
  // Outside the field's rectangle the image is untouched.
  for (std::uint32_t y : {0u, 1u})
    for (std::uint32_t x = 0; x < 14; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(out.data[(y * 14 + x) * 3 + c], src.data[(y * 14 + x) * 3 + c]);
}

}  // namespace
}  // namespace zv::face_slimming
