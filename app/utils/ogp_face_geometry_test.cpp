// The face square and the fitted image rectangle, as a table of cases.
#include "utils/ogp_face_geometry.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// One row of the table: the box x, y, w, h is in image pixels, while display and expected are in
// display units.
struct FaceSquareCase {
  const char* what;
  QRectF display;
  QSizeF image;
  double x, y, w, h;
  QRectF expected;
};

// The first row by hand: the 100x60 box grows by 15 on each side to 130x90, and the longer side
// gives 130. The grown box starts at (185, 285), and its height gains 40, half of it above, so the
// top moves up to 265.
TEST(OgpFaceGeometry, FaceSquareGrowsTheBoxAndSquaresItOnItsLongerSide) {
  const FaceSquareCase cases[] = {
      {"wide box at scale 1", {0, 0, 1000, 800}, {1000, 800}, 200, 300, 100, 60, {185, 265, 130, 130}},
      {"tall box keeps its height", {0, 0, 1000, 800}, {1000, 800}, 200, 300, 40, 100, {155, 285, 130, 130}},
      // Half the image's width: every length halves, the 15-pixel margins too.
      {"half-size display", {0, 0, 500, 400}, {1000, 800}, 200, 300, 100, 60, {92.5, 132.5, 65, 65}},
      {"display offset", {10, 20, 500, 400}, {1000, 800}, 200, 300, 100, 60, {102.5, 152.5, 65, 65}},
      {"empty box is the margins", {0, 0, 100, 100}, {100, 100}, 50, 50, 0, 0, {35, 35, 30, 30}},
      {"no image width", {0, 0, 100, 100}, {0, 100}, 50, 50, 10, 10, {}},
  };
  for (const FaceSquareCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QRectF r = ogpCalculateFaceRectFromBox(c.display, c.image, c.x, c.y, c.w, c.h);
    EXPECT_DOUBLE_EQ(r.left(), c.expected.left());
    EXPECT_DOUBLE_EQ(r.top(), c.expected.top());
    EXPECT_DOUBLE_EQ(r.width(), c.expected.width());
    EXPECT_DOUBLE_EQ(r.height(), c.expected.height());
    // The row without an image width expects a null rectangle; it has no centre to compare, and
    // the scale below would divide by zero.
    if (!c.expected.isNull()) {
      // The square stays centred on the box centre.
      const double e = c.display.width() / c.image.width();
      EXPECT_DOUBLE_EQ(r.center().x(), c.display.left() + (c.x + c.w / 2) * e);
      EXPECT_DOUBLE_EQ(r.center().y(), c.display.top() + (c.y + c.h / 2) * e);
    }
  }
}

// A local struct is enough because the template only needs the four field names, not a particular
// record type.
TEST(OgpFaceGeometry, FaceRectReadsTheRecordsBox) {
  struct Face {
    double x = 200, y = 300, width = 100, height = 60;
  };
  EXPECT_EQ(ogpCalculateFaceRect(Face{}, QRectF(0, 0, 1000, 800), QSizeF(1000, 800)), QRectF(185, 265, 130, 130));
}

// Covers spare room above and below, spare room at the sides, an exact fit, a reduction and an
// image without width. For the reduction, 4000x3000 in 400x600 scales by min(0.1, 0.2) = 0.1 to
// 400x300, leaving 150 above and below.
TEST(OgpFaceGeometry, ImageRectFitsAndCentres) {
  struct Case {
    QSizeF image, container;
    QRectF expected;
  } cases[] = {
      {{200, 100}, {400, 400}, {0, 100, 400, 200}},   // letterboxed
      {{100, 200}, {400, 400}, {100, 0, 200, 400}},   // pillarboxed
      {{400, 300}, {400, 300}, {0, 0, 400, 300}},     // same size
      {{4000, 3000}, {400, 600}, {0, 150, 400, 300}}, // shrunk
      {{0, 300}, {400, 300}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ogpCalculateImageRect(c.image, c.container), c.expected);
}

}  // namespace
}  // namespace zv
