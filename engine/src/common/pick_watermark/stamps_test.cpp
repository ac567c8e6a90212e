/*
 * Checks the stamp functions on small synthetic images with hand-computable results, then text
 * rendering on a real font found on the system. The first four tests need no outside resources and
 * cover placement, resizing, rotation, blending and the diagonal lattice. The text tests skip
 * themselves when the shared CJK font cannot be loaded, and otherwise compare glyph shapes,
 * colours and baseline positions rather than exact pixels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/pick_watermark/cjk_font.hpp"
#include "common/pick_watermark/stamps.hpp"

namespace zv::pick_watermark {
namespace {

Rgba8Image solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Rgba8Image s{w, h, {}};
  for (size_t i = 0; i < size_t(w) * h; ++i) s.data.insert(s.data.end(), {r, g, b, a});
  return s;
}

Rgb8Image gray(uint32_t w, uint32_t h, uint8_t v) { return {w, h, std::vector<uint8_t>(size_t(w) * h * 3, v)}; }

const uint8_t* at(const Rgb8Image& img, uint32_t x, uint32_t y) { return &img.data[(size_t(y) * img.width + x) * 3]; }

// Cell 8 is 2 * (1000 - 16 - 100) * 0.5 + 8 = 892 across and 734 + 8 = 742 down. Indices -3 and 12
// must match cells 0 and 8. The oversized stamp below lands at x = -56 + 8 = -48.
TEST(PickWatermarkStamps, GridCellsClampTheIndexAndKeepTheMargin) {
  struct Case {
    int32_t index;
    std::pair<int32_t, int32_t> corner;
  } cases[] = {{4, {450, 375}}, {8, {892, 742}}, {0, {8, 8}}, {-3, {8, 8}}, {12, {892, 742}}, {2, {892, 8}}};
  for (const auto& c : cases) EXPECT_EQ(grid_position(c.index, 1000, 800, 100, 50, 8), c.corner) << c.index;
  // A stamp wider than the picture gives a negative corner, clipped later.
  EXPECT_LT(grid_position(8, 60, 60, 100, 50, 8).first, 0);
}

TEST(PickWatermarkStamps, FitRotateAndBlendFollowTheirSizeAndAlphaRules) {
  // Red holds the column number modulo 256, so a sampled pixel reveals which source column it came
  // from.
  Rgba8Image stripes{300, 100, {}};
  for (uint32_t y = 0; y < 100; ++y)
    for (uint32_t x = 0; x < 300; ++x) stripes.data.insert(stripes.data.end(), {uint8_t(x), 0, 0, 255});
  auto down = fit_rgba_to_box(stripes, 150.0f);
  ASSERT_TRUE(down);
  EXPECT_EQ(std::pair(down->width, down->height), std::pair(150u, 50u));
  auto up = fit_rgba_to_box(stripes, 600.0f);
  ASSERT_TRUE(up);
  EXPECT_EQ(std::pair(up->width, up->height), std::pair(600u, 200u));
  EXPECT_EQ(up->data[0], up->data[4]);  // enlarged by repeating pixels
  // Byte 8 is the red of output column 2, which samples source column 1 after doubling.
  EXPECT_EQ(up->data[8], 1);
  // A side below 1 is raised to 1, and the height of 0.33 rounds to 0 and is then raised to 1 as
  // well.
  auto tiny = fit_rgba_to_box(stripes, 0.5f);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(std::max(tiny->width, tiny->height), 1u);
  for (float bad : {0.0f, -4.0f, NAN, INFINITY}) EXPECT_FALSE(fit_rgba_to_box(stripes, bad)) << bad;
  EXPECT_FALSE(fit_rgba_to_box(Rgba8Image{0, 5, {}}, 10.0f));

  const Rgba8Image turned = rotate_rgba(solid(10, 10, 1, 2, 3, 255), kDiagonalAngle);
  EXPECT_EQ(std::pair(turned.width, turned.height), std::pair(13u, 13u));
  EXPECT_EQ(turned.data[3], 0);  // corners of the larger canvas stay clear
  // Row 6, column 6 is the middle of the 13x13 canvas and must still be opaque.
  EXPECT_EQ(turned.data[(6 * 13 + 6) * 4 + 3], 255);

  Rgb8Image base = gray(4, 4, 200);
  blend_rgba_at(base, solid(2, 2, 0, 0, 0, 255), -1, -1, 0.3f);  // only (0, 0) is inside
  // Black at opacity 0.3 over 200 leaves 200 * 0.7 = 140.
  EXPECT_EQ(at(base, 0, 0)[0], 140);
  EXPECT_EQ(at(base, 1, 0)[0], 200);
  // Zero alpha and zero opacity must each leave the photo untouched.
  blend_rgba_at(base, solid(4, 4, 0, 0, 0, 0), 0, 0, 1.0f);
  blend_rgba_at(base, solid(4, 4, 0, 0, 0, 255), 0, 0, 0.0f);
  EXPECT_EQ(at(base, 2, 2)[1], 200);
  Rgba8Image short_buffer = solid(2, 2, 0, 0, 0, 255);
  short_buffer.data.resize(4);  // only the first pixel present
  // The first stamp pixel is drawn and blending stops at the first missing one, so the neighbours
  // to the right and below keep 200.
  blend_rgba_at(base, short_buffer, 2, 2, 1.0f);
  EXPECT_EQ(at(base, 2, 2)[0], 0);
  EXPECT_EQ(at(base, 3, 2)[0], 200);
  EXPECT_EQ(at(base, 2, 3)[0], 200);
}

TEST(PickWatermarkStamps, DiagonalLatticeStaysNearFourHundredStamps) {
  const auto [along, across] = diagonal_steps(100, 40);
  EXPECT_NEAR(along, 206.7f, 1e-3f);
  EXPECT_NEAR(across, 105.1f, 1e-3f);
  const DiagonalLattice square = diagonal_lattice(1000, 1000, along, across);
  // 1.5 * 206.7 + 2000 / 2.828427; the counts are then 11 stamps along times 21 rows = 231, under
  // the limit, so the steps do not grow.
  EXPECT_NEAR(square.half_extent, 1017.16f, 0.01f);
  EXPECT_EQ(square.initial_count, 231u);
  EXPECT_EQ(square.estimated_count, 231u);
  EXPECT_EQ(square.enlargements, 0);
  const auto [a2, b2] = diagonal_steps(60, 20);
  const DiagonalLattice wide = diagonal_lattice(4000, 3000, a2, b2);
  // Steps 128.7 and 65.1 give 43 * 83 = 3569. The enlargements then bring the estimate to 435, 420
  // and finally 14 * 27 = 378.
  EXPECT_EQ(wide.initial_count, 3569u);
  EXPECT_EQ(wide.enlargements, 3);
  EXPECT_EQ(wide.estimated_count, 378u);
}

TEST(PickWatermarkStamps, TilingCoversThePictureWithGaps) {
  Rgb8Image base = gray(600, 400, 128);
  // The turned stamp is 36x36, giving steps 81.9 and 41.1. The estimate is 13 * 25 = 325, so these
  // steps are used without enlargement.
  tile_rgba_diagonal(base, rotate_rgba(solid(40, 12, 255, 0, 0, 255), kDiagonalAngle), 1.0f);
  // Every 100 x 100 block holds stamp pixels, and most of the picture is
  // left as it was.
  size_t stamped = 0;
  for (uint32_t by = 0; by < 4; ++by)
    for (uint32_t bx = 0; bx < 6; ++bx) {
      size_t in_block = 0;
      for (uint32_t y = by * 100; y < by * 100 + 100; ++y)
        for (uint32_t x = bx * 100; x < bx * 100 + 100; ++x) in_block += at(base, x, y)[0] == 255;
      EXPECT_GT(in_block, 0u) << bx << "," << by;
      stamped += in_block;
    }
  EXPECT_LT(stamped, size_t(600) * 400 / 2);
}

TEST(PickWatermarkText, ChineseTextRendersWithTheSystemCjkFace) {
  const auto& font = shared_cjk_font();
  if (!font) GTEST_SKIP() << font.message();
  const auto data = find_cjk_system_font();
  ASSERT_TRUE(data);
  if (data->family == "Noto Sans CJK SC") {
    EXPECT_EQ(data->face_index, 2u);  // Debian's collection
  }

  const ParsedFont& f = **font;
  // Code points of the four characters rendered below; index 0 would mean the font lacks the
  // character.
  for (uint32_t cp : {0x4EC5u, 0x4F9Bu, 0x9009u, 0x7247u}) EXPECT_NE(f.glyph_index(cp), 0u) << cp;
  // Four different glyphs, none of them the missing-glyph box.
  auto box = render_text_rgba(f, "\xEE\x80\x80", 40.0f, 0, 0, 0);  // U+E000, not in the font
  ASSERT_TRUE(box);
  // Starting with the missing-glyph box means a character that fell back to it would compare equal
  // and fail.
  std::vector<std::vector<uint8_t>> seen{box->data};
  for (const char* ch : {"仅", "供", "选", "片"}) {
    auto one = render_text_rgba(f, ch, 40.0f, 0, 0, 0);
    ASSERT_TRUE(one) << ch;
    for (const auto& other : seen) EXPECT_NE(one->data, other) << ch;
    seen.push_back(one->data);
  }
  auto line = render_text_rgba(f, "仅供选片", 40.0f, 0x12, 0x34, 0x56);
  ASSERT_TRUE(line);
  // Four full-width characters at 40 pixels advance about 160 in total; 120 leaves room for side
  // bearings trimmed from the canvas.
  EXPECT_GT(line->width, 4u * 30u);
  EXPECT_LT(line->height, 50u);
  size_t inked = 0;
  for (size_t i = 0; i < line->data.size(); i += 4)
    if (line->data[i + 3] != 0) {
      ++inked;
      // Packs the three channels into one number; coverage goes into alpha alone, so even faint
      // edge pixels carry the full colour.
      EXPECT_EQ(line->data[i] << 16 | line->data[i + 1] << 8 | line->data[i + 2], 0x123456);
    }
  EXPECT_GT(inked, line->data.size() / 4 / 10);

  // Spaces have no pixels and size 0 rasterises nothing, so both give no stamp.
  EXPECT_FALSE(render_text_rgba(f, "   ", 40.0f, 0, 0, 0));
  EXPECT_FALSE(render_text_rgba(f, "仅供", 0.0f, 0, 0, 0));
}

TEST(PickWatermarkText, GlyphsShareOneBaseline) {
  const auto& font = shared_cjk_font();
  if (!font) GTEST_SKIP() << font.message();
  // Both canvases start at the left inked edge of the "a", so the width of the lone letter tells
  // which columns it fills in the longer line.
  auto only_a = render_text_rgba(**font, "a", 48.0f, 0, 0, 0);
  auto line = render_text_rgba(**font, "agA，", 48.0f, 0, 0, 0);
  ASSERT_TRUE(only_a && line);
  // Lowest inked row of the columns [from, to).
  auto lowest = [&](uint32_t from, uint32_t to) {
    int low = -1;
    for (uint32_t y = 0; y < line->height; ++y)
      for (uint32_t x = from; x < to; ++x)
        if (line->data[(size_t(y) * line->width + x) * 4 + 3] > 128) low = int(y);
    return low;
  };
  const uint32_t a_end = only_a->width;
  const int a_low = lowest(0, a_end - 1);
  // Starts two columns past the "a" and covers half a letter width, which stays clear of the "A"
  // that follows the "g".
  const int g_low = lowest(a_end + 2, a_end + 2 + only_a->width / 2);
  EXPECT_GT(g_low, a_low + 5);               // the descender reaches below the baseline
  EXPECT_EQ(g_low, int(line->height) - 1);  // and sets the stamp's bottom
  EXPECT_LT(a_low, int(line->height) - 5);
  // The comma is the last character, so the final fifth of the line is searched for it.
  const int comma_low = lowest(line->width - line->width / 5, line->width);
  EXPECT_GE(comma_low, a_low - 2);  // the full-width comma sits low, on the baseline or below
}

}  // namespace
}  // namespace zv::pick_watermark
