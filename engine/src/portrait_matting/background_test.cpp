// Background kinds, fills, blends, the subject move and scale, and the
// preview bytes built from them.
#include "portrait_matting/background.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "portrait_matting/preview.hpp"

namespace zv::portrait_matting {
namespace {

// The second colour, centre, radius and angle stay unset, so a result depends on the first colour
// alone. Passing nullopt for one channel makes that colour incomplete.
MattingBackground colours(std::optional<uint8_t> r, std::optional<uint8_t> g, std::optional<uint8_t> b) {
  MattingBackground bg;
  bg.r = r, bg.g = g, bg.b = b;
  return bg;
}

TEST(MattingBackgroundKind, DecidedInTheOrderOfItsRules) {
  // Each variant is a copy of an earlier one with a single field removed, apart from `all`, which
  // adds the centre, radius and angle. A failing row therefore points at the one field that
  // decides it.
  MattingBackground second = colours(1, 2, 3);
  second.r2 = 4, second.g2 = 5, second.b2 = 6;
  MattingBackground all = second;
  all.center_x = 0.5f, all.center_y = 0.5f, all.radius = 1.f, all.linear_angle = 90.f;
  MattingBackground radial = all;
  radial.linear_angle.reset();
  MattingBackground no_radius = radial;
  no_radius.radius.reset();
  MattingBackground no_b2 = all;
  no_b2.b2.reset();
  MattingBackground partial = all;
  partial.b.reset();
  // The two expected kinds differ just in the rows whose first colour is incomplete:
  // background_kind gives None there, while painted_kind still picks a fill.
  struct Case {
    const char* what;
    MattingBackground bg;
    BackgroundKind kind, painted;
  } cases[] = {
      {"first colour incomplete", colours(1, 2, std::nullopt), BackgroundKind::None, BackgroundKind::Solid},
      {"first colour only", colours(1, 2, 3), BackgroundKind::Solid, BackgroundKind::Solid},
      {"angle and radial values: linear", all, BackgroundKind::Linear, BackgroundKind::Linear},
      {"centre and radius, no angle", radial, BackgroundKind::Radial, BackgroundKind::Radial},
      {"no radius, no angle", no_radius, BackgroundKind::Solid, BackgroundKind::Solid},
      {"second colour incomplete", no_b2, BackgroundKind::Solid, BackgroundKind::Solid},
      {"gradient over an incomplete first colour", partial, BackgroundKind::None, BackgroundKind::Linear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(background_kind(c.bg), c.kind);
    EXPECT_EQ(painted_kind(c.bg), c.painted);
  }
}

TEST(MattingSubjectTransform, ScaleIsLimitedAndTinyMovesAreTheIdentity) {
  EXPECT_EQ(subject_transform(std::nullopt, std::nullopt, 10.f).scale, 4.f);
  // A scale of 0 that is present is limited to 0.05; it is not taken for an absent scale, which
  // leaves the subject at its own size.
  EXPECT_EQ(subject_transform(std::nullopt, std::nullopt, 0.f).scale, 0.05f);
  // Identity is a tolerance test, not exact equality: offsets of 0.00005 in either direction still
  // count as no move.
  EXPECT_TRUE(subject_transform(0.00005f, -0.00005f, 1.00005f).identity());
  EXPECT_TRUE(subject_transform(std::nullopt, std::nullopt, std::nullopt).identity());
  EXPECT_FALSE(subject_transform(0.5f, std::nullopt, std::nullopt).identity());
}

TEST(MattingGradients, TwoColourMixIsInLinearLightWithExactEnds) {
  const Rgb black{0, 0, 0}, white{255, 255, 255};
  // Exact comparison is intended: t = -1 must act as t = 0, and the ends must return the colours
  // without any error from the decode and encode.
  EXPECT_EQ(mix_colours(black, white, -1.f)[0], 0.f);
  EXPECT_EQ(mix_colours(black, white, 1.f)[1], 1.f);
  // Half-way in linear light encodes to about 0.735; averaging the encoded values would give 0.5
  // and fail here.
  EXPECT_NEAR(mix_colours(black, white, 0.5f)[2], 1.055 * std::pow(0.5, 1 / 2.4) - 0.055, 1e-5);
  for (uint32_t m : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
    EXPECT_GE(hash_noise(m), -1.f);
    EXPECT_LE(hash_noise(m), 1.f);
  }
}

TEST(MattingGradients, LinearAngleZeroPutsTheSecondColourOnTop) {
  const Rgb black{0, 0, 0}, white{255, 255, 255};
  std::vector<float> plane(3 * 3);
  fill_linear_gradient(plane, 1, 3, black, white, 0.f);
  // Pixel centres lie at (y + 0.5) / 3 from the top, and t falls downwards, so row 0 gets 1 - 1/6
  // = 5/6.
  const float ts[] = {5.f / 6, 0.5f, 1.f / 6};  // before the ±3/255 noise
  for (int y = 0; y < 3; ++y) {
    SCOPED_TRACE(y);
    // The noise moves t by at most 3/255 = 0.01176, so 0.0118 just covers it. Mixing from black to
    // white rises with t, which lets the two shifted mixes serve as bounds.
    EXPECT_GE(plane[size_t(y) * 3], mix_colours(black, white, ts[y] - 0.0118f)[0]);
    EXPECT_LE(plane[size_t(y) * 3], mix_colours(black, white, ts[y] + 0.0118f)[0]);
  }
  // 90 degrees: first colour at the left, second at the right.
  std::vector<float> row(8 * 3);
  fill_linear_gradient(row, 8, 1, black, white, 90.f);
  EXPECT_LT(row[0], row[3 * 3]);
  EXPECT_LT(row[3 * 3], row[7 * 3]);
}

TEST(MattingGradients, RadialRunsFromTheCentreToTheRadiusAndANonPositiveRadiusIsOne) {
  const Rgb red{255, 0, 0}, blue{0, 0, 255};
  std::vector<float> plane(size_t(101) * 101 * 3);
  // An odd side of 101 puts the centre of pixel 50 at 50.5 / 101 = 0.5, exactly on the gradient's
  // centre.
  fill_radial_gradient(plane, 101, 101, red, blue, 0.5f, 0.5f, 0.5f);
  const auto px = [&](int x, int y) { return &plane[(size_t(y) * 101 + size_t(x)) * 3]; };
  EXPECT_GT(px(50, 50)[0], 0.95f);
  EXPECT_GT(px(0, 50)[2], 0.95f);  // the middle of an edge is at the radius
  // The corner is about 0.7 of a side from the centre, well past the radius of 0.5, so t stays
  // limited to 1 despite noise and blue is exact.
  EXPECT_EQ(px(0, 0)[2], 1.f);
  for (float r : {0.f, -2.f}) {
    fill_radial_gradient(plane, 101, 101, red, blue, 0.f, 0.f, r);
    // Were the radius used as zero or nearly zero, this pixel would lie outside the circle and
    // hold no red.
    EXPECT_GT(px(50, 50)[0], 0.2f);  // half-way to a radius of a whole side
    EXPECT_EQ(px(100, 100)[2], 1.f);
  }
}

TEST(MattingBlend, OpaqueKeepsTheSubjectClearKeepsTheBackgroundHalfTintsIt) {
  const std::vector<uint8_t> cut = {200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 128};
  std::vector<float> plane = {0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f};
  blend_over_background(RgbaView(cut.data(), 3, 1), plane, 3, 1);
  EXPECT_FLOAT_EQ(plane[0], 200.f / 255.f);
  EXPECT_FLOAT_EQ(plane[5], 1.f);
  // Here a is about 0.502 and k about 0.161. Red has no background share and comes to about 0.330;
  // blue keeps most of the background and comes to about 0.662.
  const float a = 128.f / 255.f, k = 0.65f * (1 - a) * (1 - a);
  EXPECT_NEAR(plane[6], a * (1 - k) * 200.f / 255.f, 1e-6);
  EXPECT_NEAR(plane[8], (1 - a) + a * (k + (1 - k) * 50.f / 255.f), 1e-6);
}

TEST(MattingSubjectMove, AShiftOfAWholeWidthLeavesOnlyBackgroundAndScaleGrowsAboutTheCentre) {
  // Only the middle 2 x 2 pixels are opaque; the clear border makes both the shift and the growth
  // visible in alpha alone.
  RgbaImage cut{4, 4, std::vector<uint8_t>(64, 0)};
  for (uint32_t y = 1; y < 3; ++y)
    for (uint32_t x = 1; x < 3; ++x) cut.data[(y * 4 + x) * 4 + 3] = 255, cut.data[(y * 4 + x) * 4] = 250;
  const RgbaImage gone = transform_subject(cut, subject_transform(4.f, std::nullopt, std::nullopt));
  EXPECT_EQ(gone.data, std::vector<uint8_t>(64, 0));
  std::vector<float> plane(48, 0.5f);
  blend_transformed_over_background(cut, plane, 4, 4, subject_transform(4.f, std::nullopt, std::nullopt));
  // Exact equality holds because pixels the subject does not reach must keep their floats
  // untouched.
  EXPECT_EQ(plane, std::vector<float>(48, 0.5f));
  const RgbaImage grown = transform_subject(cut, subject_transform(std::nullopt, std::nullopt, 2.f));
  // With scale 2 about the centre at 2, column x samples (x - 2) / 2 + 2: 0 gives 1 and 3 gives
  // 2.5.
  EXPECT_EQ(grown.data[(0 * 4 + 0) * 4 + 3], 255);  // the corner samples source (1, 1)
  // At (2.5, 2.5) just one of the four bilinear taps is opaque, with weight 0.25, and 63.75 rounds
  // to 64.
  EXPECT_EQ(grown.data[(3 * 4 + 3) * 4 + 3], 64);   // (2.5, 2.5): a quarter of the subject
  const RgbaImage moved = transform_subject(cut, subject_transform(1.f, 0.f, 1.f));
  EXPECT_EQ(moved.data[(1 * 4 + 3) * 4 + 3], 255);  // one to the right
  EXPECT_EQ(moved.data[(1 * 4 + 1) * 4 + 3], 0);
}

TEST(MattingDither, ErrorDiffusionKeepsTheMeanAndExactValuesAndHashNoiseIsRepeatable) {
  // 127.5 lies between two bytes, so plain rounding would give 128 everywhere and miss the mean by
  // 0.5; only carried error brings it within 0.1.
  std::vector<float> plane(size_t(64) * 8 * 3, 127.5f / 255.f);
  const Rgb8Image half = dither_floyd_steinberg(plane, 64, 8);
  double sum = 0;
  for (uint8_t v : half.data) sum += v;
  EXPECT_NEAR(sum / double(half.data.size()), 127.5, 0.1);
  std::fill(plane.begin(), plane.end(), 40.f / 255.f);
  for (uint8_t v : dither_floyd_steinberg(plane, 64, 8).data) ASSERT_EQ(v, 40);
  const Rgb8Image a = dither_hash_noise(plane, 64, 8), b = dither_hash_noise(plane, 64, 8);
  EXPECT_EQ(a.data, b.data);
  for (uint8_t v : a.data) ASSERT_NEAR(int(v), 40, 1);
}

// Error diffusion as one thread runs it, pixel after pixel.
Rgb8Image raster_dither(const std::vector<float>& plane, uint32_t w, uint32_t h) {
  Rgb8Image out{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  // One spare column on each side and one spare row below; `at` shifts x by one, so column -1 is
  // index 0.
  std::vector<float> err(size_t(w + 2) * (h + 1) * 3, 0.f);
  const auto at = [&](uint32_t y, int64_t x, int c) -> float& { return err[(size_t(y) * (w + 2) + size_t(x + 1)) * 3 + size_t(c)]; };
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const float v = plane[(size_t(y) * w + x) * 3 + size_t(c)] * 255.f + at(y, x, c);
        const uint8_t q = uint8_t(std::clamp(std::round(v), 0.f, 255.f));
        out.data[(size_t(y) * w + x) * 3 + size_t(c)] = q;
        // The error is taken from the value before clamping, so what the clamp cuts off is passed
        // on too: 300 is written as 255 and leaves 45.
        const float e = v - float(q);
        // Shares that would fall outside the picture are dropped, not given to other neighbours.
        // For 127.5 the byte is 128 and the error -0.5, so the right pixel receives -0.21875.
        if (x + 1 < w) at(y, x + 1, c) += e * 7.f / 16.f;
        if (y + 1 < h) {
          if (x > 0) at(y + 1, int64_t(x) - 1, c) += e * 3.f / 16.f;
          at(y + 1, x, c) += e * 5.f / 16.f;
          if (x + 1 < w) at(y + 1, x + 1, c) += e * 1.f / 16.f;
        }
      }
  return out;
}

TEST(MattingDither, RowsSideBySideGiveTheBytesOfOneThread) {
  uint32_t seed = 7;
  // The seed wraps modulo 2^32, and the 24 bits kept fit a float exactly, so samples are
  // repeatable and lie in 0 up to but not including 1.
  const auto noise = [&] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1u << 24); };
  // The small sizes cover a single column, a single row and fewer rows than threads, where a row
  // has no right neighbour or none below to wait for it.
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{300, 41}, {1, 9}, {9, 1}, {130, 3}, {2, 2}}) {
    std::vector<float> plane(size_t(w) * h * 3);
    for (float& v : plane) v = noise();
    const Rgb8Image expected = raster_dither(plane, w, h);
    for (unsigned threads : {0u, 1u, 2u, 3u, 5u}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " threads=" + std::to_string(threads));
      EXPECT_EQ(dither_floyd_steinberg(plane, w, h, threads).data, expected.data);
    }
  }
}

TEST(MattingPreviewBytes, TransparentKeepsAlphaBackgroundsAreOpaqueAndEmptyIsEightBytes) {
  const std::vector<uint8_t> cut = {10, 20, 30, 0, 40, 50, 60, 255};
  // The missing blue makes the kind None, so the cut-out passes through unchanged, including the
  // colour under its clear pixel.
  const auto clear = build_preview_bytes(RgbaView(cut.data(), 2, 1), colours(1, 2, std::nullopt), {});
  // The first eight bytes are width and height, four bytes each with the lowest first; RGBA pixels
  // follow.
  EXPECT_EQ(clear, (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 10, 20, 30, 0, 40, 50, 60, 255}));
  const auto solid = build_preview_bytes(RgbaView(cut.data(), 2, 1), colours(255, 255, 255), {});
  // The clear pixel becomes opaque white, and the opaque one keeps its exact bytes through the
  // conversion to floats and back.
  EXPECT_EQ(solid, (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 255, 255, 255, 255, 40, 50, 60, 255}));
  // An empty picture may have a null pointer; even with a background colour only the header of
  // zeros remains.
  EXPECT_EQ(build_preview_bytes(RgbaView(nullptr, 0, 0), colours(1, 2, 3), {}), std::vector<uint8_t>(8, 0));
}

}  // namespace
}  // namespace zv::portrait_matting
