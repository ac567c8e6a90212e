// The finished picture: the crop rules, the background the renderer always
// paints, and the sheet's placing, turning and cut lines.
#include "portrait_matting/render.hpp"

#include <gtest/gtest.h>

#include "portrait_matting/layout_export.hpp"

namespace zv::portrait_matting {
namespace {

using OptF = std::optional<float>;

// Incomplete or non-positive values mean no crop at all, while complete ones are pulled into the
// 1000 x 800 picture. In the case starting at 5000 the corner lands on column 999, where only one
// column is left.
TEST(MattingCrop, TheRectangleAlwaysLiesInsideAndAppliesOnlyWhenComplete) {
  struct Case {
    const char* what;
    OptF x, y, w, h;
    std::optional<CropRect> rect;
  } cases[] = {
      {"three values", 1.f, 2.f, 3.f, std::nullopt, std::nullopt},
      {"zero width", 1.f, 2.f, 0.f, 4.f, std::nullopt},
      {"negative height", 1.f, 2.f, 3.f, -4.f, std::nullopt},
      {"left edge past the picture", 5000.f, 0.f, 10.f, 10.f, CropRect{999, 0, 1, 10}},
      {"halves away from zero, negative to 0", 10.5f, -3.f, 20.4f, 30.5f, CropRect{11, 0, 20, 31}},
      {"width beyond what is left", 900.f, 700.f, 500.f, 500.f, CropRect{900, 700, 100, 100}},
      {"a sliver rounds up to one", 3.f, 3.f, 0.2f, 0.2f, CropRect{3, 3, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(resolve_crop(c.x, c.y, c.w, c.h, 1000, 800), c.rect);
  }
  // With no pixels there is no corner to limit to, so even a complete crop gives none.
  EXPECT_EQ(resolve_crop(0.f, 0.f, 5.f, 5.f, 0, 0), std::nullopt);
}

TEST(MattingRender, TheBackgroundIsWhiteWithoutAColourAndTheCropCutsTheResult) {
  // 4 x 2: left column opaque red, the rest clear.
  RgbaImage cut{4, 2, std::vector<uint8_t>(32, 0)};
  // A row is 4 pixels of 4 bytes, so y * 16 is its first pixel; red and alpha are set there.
  for (int y = 0; y < 2; ++y) cut.data[size_t(y) * 16] = 255, cut.data[size_t(y) * 16 + 3] = 255;
  MattingRender o;
  o.background.r = 10, o.background.g = 20;  // incomplete: white
  const Rgb8Image white = render_matting_rgb(cut, o);
  ASSERT_EQ(white.data.size(), 24u);
  // The first two pixels tell it all: the opaque red subject, then white where the cut-out is
  // clear.
  EXPECT_EQ((std::vector<uint8_t>(white.data.begin(), white.data.begin() + 6)),
            (std::vector<uint8_t>{255, 0, 0, 255, 255, 255}));
  o.background.b = 30;
  // Five rows are asked for from row 1 of a picture with two, so one row is left. The columns
  // start at 1 and miss the red subject, so only the now complete colour shows.
  o.crop_x = 1.f, o.crop_y = 1.f, o.crop_w = 2.f, o.crop_h = 5.f;
  const Rgb8Image cropped = render_matting_rgb(cut, o);
  EXPECT_EQ(cropped.width, 2u);
  EXPECT_EQ(cropped.height, 1u);
  EXPECT_EQ(cropped.data, (std::vector<uint8_t>{10, 20, 30, 10, 20, 30}));
  // An empty picture yields an empty result even though the crop options are still set.
  const Rgb8Image empty = render_matting_rgb(RgbaImage{}, o);
  EXPECT_EQ(empty.width, 0u);
  EXPECT_TRUE(empty.data.empty());
}

// Red holds the pixel's index, so a test can tell where each pixel went; the index wraps after
// 255, which these small tiles never reach. Green and blue are constant marks of a tile.
Rgb8Image numbered_tile(uint32_t w, uint32_t h) {
  Rgb8Image t{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (size_t i = 0; i < t.data.size(); i += 3) t.data[i] = uint8_t(i / 3), t.data[i + 1] = 7, t.data[i + 2] = 9;
  return t;
}

TEST(MattingSheet, AQuarterTurnIsClockwiseAsThePreviewShowsIt) {
  const Rgb8Image tile = numbered_tile(3, 2);  // pixels 0 1 2 / 3 4 5
  const Rgb8Image turned = quarter_turn(tile);
  ASSERT_EQ(turned.width, 2u);
  ASSERT_EQ(turned.height, 3u);
  std::vector<uint8_t> order;
  for (size_t i = 0; i < turned.data.size(); i += 3) order.push_back(turned.data[i]);
  // The left column read from the bottom up, 3 then 0, becomes the top row: a turn to the right.
  EXPECT_EQ(order, (std::vector<uint8_t>{3, 0, 4, 1, 5, 2}));
  // Three more turns make four in all, which must bring back the original order.
  const Rgb8Image back = quarter_turn(quarter_turn(quarter_turn(turned)));
  EXPECT_EQ(back.data, tile.data);
}

TEST(MattingSheet, TilesAreCopiedAtClampedCornersAndLinesFollowTheGivenEdges) {
  // A 20 x 10 sheet with corners at (-5, 2), (8, 2), (8, 6) and (30, 0). Two of them lie outside
  // it, so the corner given and the place where the tile lands can differ.
  SheetLayout layout{20, 10, 0, 0, false, {-5, 8, 8, 30}, {2, 2, 6, 0}, true};
  const Rgb8Image tile = numbered_tile(4, 3);
  const Rgb8Image sheet = compose_sheet(tile, layout);
  const auto px = [&](uint32_t x, uint32_t y) { return &sheet.data[(size_t(y) * 20 + x) * 3]; };
  // Vertical lines at -5 (off the sheet), -1 (off), 8, 12 and 30 (off); horizontal at 0, 2, 5, 6, 9, 3.
  for (uint32_t x = 0; x < 20; ++x) {
    const bool line = x == 8 || x == 12;
    // These rows carry no horizontal line, so grey found in them can come only from a vertical
    // one.
    for (uint32_t y : {1u, 4u, 7u, 8u}) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      if (line) {
        EXPECT_EQ(px(x, y)[0], kCutLineGrey);
      } else if (x == 0 && y == 4) {
        EXPECT_EQ(px(x, y)[1], 7);  // the first tile, moved to x = 0
      }
    }
  }
  // Each tile gives a line at its top and one 3 rows lower: 2 and 5, 6 and 9, 0 and 3. Column 15
  // has no vertical line.
  for (uint32_t y : {0u, 2u, 3u, 5u, 6u, 9u}) EXPECT_EQ(px(15, y)[0], kCutLineGrey) << y;
  EXPECT_EQ(px(15, 1)[0], 255);  // white where no tile and no line lies
  EXPECT_EQ(px(9, 7)[0], tile.data[(1 * 4 + 1) * 3]);  // the later tile at (8, 6) overwrites
  layout.cut_lines = false;
  const Rgb8Image plain = compose_sheet(tile, layout);
  // Tiles have blue 9 and the bare sheet is white, so a grey blue byte could only be a leftover
  // line.
  for (size_t i = 0; i < plain.data.size(); i += 3) ASSERT_NE(plain.data[i + 2], kCutLineGrey);
  layout.sheet_width = 0;
  // A sheet width of 0 is raised to one pixel instead of giving an empty picture.
  EXPECT_EQ(compose_sheet(tile, layout).width, 1u);
}

}  // namespace
}  // namespace zv::portrait_matting
