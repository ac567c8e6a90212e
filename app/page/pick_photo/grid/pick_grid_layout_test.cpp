// Columns, cell widths and cell heights of the pick grid.
#include "page/pick_photo/grid/pick_grid_layout.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(PickGridLayout, ColumnsAndCellWidthsFollowTheThumbnailSize) {
  struct Case {
    double width;
    int size;
    int columns;
    double cell;
  };
  const Case cases[] = {
      {1000, 300, 3, (1000 - 60) / 3.0},
      {1000, 600, 1, 970},
      {250, 300, 1, 220},  // narrower than one thumbnail: still one column
      {1000, 200, 5, (1000 - 90) / 5.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pickGridColumns(c.width, c.size), c.columns) << c.width << " " << c.size;
    EXPECT_DOUBLE_EQ(pickGridCellWidth(c.width, c.columns), c.cell);
  }
}

TEST(PickGridLayout, MasonryCellsTakeThePhotosShapeAndSquaresDoNot) {
  // 300-pixel column: 330 wide minus two gaps.
  const QList<QSizeF> sizes{{4000, 6000}, {500, 500}, {6000, 4000}};
  const PickGridLayout masonry = pickGridLayout(330, 300, 0, sizes, false);
  ASSERT_EQ(masonry.columns, 1);
  ASSERT_DOUBLE_EQ(masonry.cellWidth, 300);
  EXPECT_DOUBLE_EQ(masonry.cells[0].height(), 450);
  EXPECT_DOUBLE_EQ(masonry.cells[1].height(), 300);
  EXPECT_DOUBLE_EQ(masonry.cells[2].height(), 200);
  EXPECT_DOUBLE_EQ(masonry.cells[1].top(), 15 + 450 + 15);
  EXPECT_DOUBLE_EQ(masonry.contentHeight, 15 + 450 + 15 + 300 + 15 + 200 + 15);

  const PickGridLayout square = pickGridLayout(1000, 300, 1, sizes, true);
  ASSERT_EQ(square.columns, 3);
  for (const QRectF& r : square.cells) EXPECT_DOUBLE_EQ(r.height(), square.cellWidth);
  EXPECT_DOUBLE_EQ(square.cells[2].left(), 15 + 2 * (square.cellWidth + 15));
  // The dock adds 40 below the last row.
  EXPECT_DOUBLE_EQ(square.contentHeight, 15 + square.cellWidth + 15 + 40);

  // Masonry fills the shortest column first.
  const PickGridLayout two = pickGridLayout(630, 300, 0, {{1000, 3000}, {1000, 1000}, {1000, 1000}}, false);
  ASSERT_EQ(two.columns, 2);
  EXPECT_DOUBLE_EQ(two.cells[2].left(), two.cells[1].left());
  EXPECT_DOUBLE_EQ(two.cells[2].top(), two.cells[1].bottom() + 15);
}

}  // namespace
}  // namespace zv
