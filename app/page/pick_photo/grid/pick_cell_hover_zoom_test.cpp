// The hovered cell's zoom: 200 ms to 1.05, back at the same pace, and a
// cell caught half way on its way out grows again from where it stood.
#include "page/pick_photo/grid/pick_cell_hover_zoom.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(PickCellHoverZoom, TheHoveredCellGrowsOverTwoHundredMillisecondsAndTheOneLeftShrinksFromWhereItStood) {
  PickCellHoverZoom zoom;
  QList<int> changed;
  QObject::connect(&zoom, &PickCellHoverZoom::changed, [&changed](int i) { changed << i; });
  EXPECT_DOUBLE_EQ(zoom.scaleOf(0), 1.0);

  zoom.setHovered(0);
  EXPECT_EQ(zoom.growing().duration(), kPickHoverZoomMs);
  EXPECT_DOUBLE_EQ(zoom.scaleOf(0), 1.0) << "no jump on entering";
  zoom.growing().setCurrentTime(100);
  EXPECT_NEAR(zoom.scaleOf(0), 1.025, 1e-9);
  EXPECT_DOUBLE_EQ(zoom.scaleOf(1), 1.0);
  zoom.growing().setCurrentTime(kPickHoverZoomMs);
  EXPECT_NEAR(zoom.scaleOf(0), 1.05, 1e-9);
  EXPECT_TRUE(changed.contains(0));

  // To the next cell: cell 0 goes back over the full time.
  changed.clear();
  zoom.setHovered(1);
  EXPECT_NEAR(zoom.scaleOf(0), 1.05, 1e-9);
  EXPECT_EQ(zoom.shrinking().duration(), kPickHoverZoomMs);
  zoom.shrinking().setCurrentTime(150);
  zoom.growing().setCurrentTime(150);
  EXPECT_NEAR(zoom.scaleOf(0), 1.0125, 1e-9);
  EXPECT_NEAR(zoom.scaleOf(1), 1.0375, 1e-9);
  EXPECT_TRUE(changed.contains(0) && changed.contains(1));

  // Back onto cell 0 a quarter grown: it takes the three quarters left.
  zoom.setHovered(0);
  EXPECT_NEAR(zoom.scaleOf(0), 1.0125, 1e-9);
  EXPECT_EQ(zoom.growing().duration(), 150);
  EXPECT_EQ(zoom.shrinking().duration(), 150) << "cell 1 three quarters grown";
  zoom.growing().setCurrentTime(150);
  EXPECT_NEAR(zoom.scaleOf(0), 1.05, 1e-9);

  // Off the grid, then laid out anew: nothing stays zoomed.
  zoom.setHovered(-1);
  zoom.shrinking().setCurrentTime(zoom.shrinking().duration());
  EXPECT_DOUBLE_EQ(zoom.scaleOf(0), 1.0);
  zoom.setHovered(2);
  zoom.growing().setCurrentTime(100);
  zoom.reset();
  EXPECT_DOUBLE_EQ(zoom.scaleOf(2), 1.0);
}

}  // namespace
}  // namespace zv
