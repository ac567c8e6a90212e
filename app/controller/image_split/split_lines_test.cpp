/*
 * Checks the cut lines from settings to tile rectangles, the parsing of the typed pixel size, the
 * output names and the dragging of guides. The settings and parsing checks run over tables, while
 * the drag test carries one list of fractions through successive calls, so its steps depend on
 * their order.
 */
#include <gtest/gtest.h>

#include "controller/image_split/split_lines.h"

namespace zv {
namespace {

QList<int> splitWidths(const QList<QRect>& tiles) {
  QList<int> w;
  for (const QRect& r : tiles) w << r.width();
  return w;
}

// tileCount and the rectangles are checked apart because they can differ. Typed letters give a
// count of 0, yet without lines the boundaries are just 0 and the width, so splitTileRects still
// returns the whole photo.
TEST(SplitLines, SettingsBecomeTilesOfTheRightPixels) {
  struct Case {
    const char* name;
    SplitSettings s;
    int width, height;
    int tileCount;
    QList<QRect> tiles;
  } cases[] = {
      {"default: four vertical strips", {}, 6000, 4000, 4,
       {QRect(0, 0, 1500, 4000), QRect(1500, 0, 1500, 4000), QRect(3000, 0, 1500, 4000), QRect(4500, 0, 1500, 4000)}},
      {"precise 1000 px, horizontal, 3500 high",
       {SplitAxisMode::horizontal, SplitKind::precise, 4, 2, 2, QStringLiteral(" 1000 ")}, 800, 3500, 4,
       {QRect(0, 0, 800, 1000), QRect(0, 1000, 800, 1000), QRect(0, 2000, 800, 1000), QRect(0, 3000, 800, 500)}},
      {"grid 2 x 3 numbered row by row", {SplitAxisMode::grid, SplitKind::equal, 4, 2, 3, {}}, 3000, 2000, 6,
       {QRect(0, 0, 1000, 1000), QRect(1000, 0, 1000, 1000), QRect(2000, 0, 1000, 1000), QRect(0, 1000, 1000, 1000),
        QRect(1000, 1000, 1000, 1000), QRect(2000, 1000, 1000, 1000)}},
      {"thirds fall on floor(i W / n)", {SplitAxisMode::vertical, SplitKind::equal, 3, 2, 2, {}}, 100, 10, 3,
       {QRect(0, 0, 33, 10), QRect(33, 0, 33, 10), QRect(66, 0, 34, 10)}},
      {"one strip is the whole photo", {SplitAxisMode::vertical, SplitKind::equal, 1, 2, 2, {}}, 64, 48, 1,
       {QRect(0, 0, 64, 48)}},
      {"precise wider than the photo", {SplitAxisMode::vertical, SplitKind::precise, 4, 2, 2, QStringLiteral("900")},
       64, 48, 1, {QRect(0, 0, 64, 48)}},
      {"precise letters draw nothing", {SplitAxisMode::vertical, SplitKind::precise, 4, 2, 2, QStringLiteral("abc")},
       64, 48, 0, {QRect(0, 0, 64, 48)}},
      {"no photo", {}, 0, 0, 0, {}},
  };
  for (const auto& c : cases) {
    const SplitLines lines = splitComputeLines(c.s, c.width, c.height);
    EXPECT_EQ(lines.tileCount, c.tileCount) << c.name;
    EXPECT_EQ(splitTileRects(lines, c.s.mode, c.width, c.height), c.tiles) << c.name;
  }
  // 99 strips over 50 pixels: only strips that hold a pixel, numbered on.
  const SplitSettings many{SplitAxisMode::vertical, SplitKind::equal, 99, 2, 2, {}};
  // Boundary i is floor(i * 50 / 99), which grows by 0 or 1 at each step. The 49 steps of 0 give
  // no tile, and the other 50 give one pixel each.
  const QList<QRect> tiles = splitTileRects(splitComputeLines(many, 50, 20), many.mode, 50, 20);
  EXPECT_EQ(tiles.size(), 50);
  EXPECT_EQ(splitWidths(tiles), QList<int>(50, 1));
  // 32 x 32 tiles of a 64 x 64 photo.
  const SplitSettings grid{SplitAxisMode::grid, SplitKind::equal, 4, 32, 32, {}};
  // Every boundary is a multiple of 2 here, so no tile is empty and all 32 * 32 remain.
  EXPECT_EQ(splitTileRects(splitComputeLines(grid, 64, 64), grid.mode, 64, 64).size(), 1024);
}

// Blank text gives no value, while text that is present but unusable gives -1; spaces around a
// number are accepted. In the names, three digits are a minimum width, so 1024 is written in full.
TEST(SplitLines, PrecisePixelsAndNames) {
  struct Parse {
    QString text;
    std::optional<qint64> value;
  } parses[] = {{QString(), std::nullopt},        {QStringLiteral("  "), std::nullopt}, {QStringLiteral("0"), -1},
                {QStringLiteral("-5"), -1},        {QStringLiteral("1.5"), -1},         {QStringLiteral("12a"), -1},
                {QStringLiteral(" 1000 "), 1000}};
  for (const auto& p : parses) EXPECT_EQ(splitParsePrecisePx(p.text), p.value) << p.text.toStdString();
  EXPECT_EQ(splitTileFileName(QStringLiteral("IMG_0001.jpg"), 2), QStringLiteral("IMG_0001_split_002.jpg"));
  EXPECT_EQ(splitTileFileName(QStringLiteral("a.b.png"), 999), QStringLiteral("a.b_split_999.jpg"));
  EXPECT_EQ(splitTileFileName(QStringLiteral("shot.jpeg"), 1024), QStringLiteral("shot_split_1024.jpg"));
}

TEST(SplitLines, DraggedGuidesStayBetweenTheirNeighbours) {
  const SplitSettings s{SplitAxisMode::vertical, SplitKind::equal, 4, 2, 2, {}};
  const SplitLines computed = splitComputeLines(s, 1000, 500);
  std::optional<QList<double>> manual;
  // The first drag also fills the unset list with 0.25, 0.5 and 0.75 before moving guide 0.
  ASSERT_TRUE(splitDragGuide(manual, computed.vertical, 0, -5.0, 1000));
  EXPECT_DOUBLE_EQ(manual->at(0), 0.001);  // one pixel from the left edge
  // The move starts from the dragged place, not the computed one: 0.001 + 0.9 is cut back to
  // 0.499.
  ASSERT_TRUE(splitDragGuide(manual, computed.vertical, 0, 0.9, 1000));
  EXPECT_DOUBLE_EQ(manual->at(0), 0.5 - 0.001);  // one pixel before its neighbour
  // The last guide has no right neighbour, so 0.75 + 1.0 is held one pixel from the right edge.
  ASSERT_TRUE(splitDragGuide(manual, computed.vertical, 2, 1.0, 1000));
  EXPECT_DOUBLE_EQ(manual->at(2), 0.999);
  EXPECT_FALSE(splitDragGuide(manual, computed.vertical, 1, 0.0, 1000));
  const SplitLines used = splitEffectiveLines(computed, manual, std::nullopt);
  EXPECT_EQ(used.tileCount, 4);
  // The cuts are at 499, 500 and 999. Guide 1 was never moved, so it keeps its ratio 2/4, while
  // the other two are placed by their fractions.
  EXPECT_EQ(splitWidths(splitTileRects(used, s.mode, 1000, 500)), (QList<int>{499, 1, 499, 1}));
  // A list of another count is ignored; so are guides without lines.
  EXPECT_EQ(splitEffectiveLines(computed, QList<double>{0.3}, std::nullopt), computed);
  std::optional<QList<double>> none;
  // Without computed lines the call returns before it fills the list.
  EXPECT_FALSE(splitDragGuide(none, {}, 0, 0.1, 1000));
}

}  // namespace
}  // namespace zv
