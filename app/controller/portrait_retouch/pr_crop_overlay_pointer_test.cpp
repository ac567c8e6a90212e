#include "controller/portrait_retouch/pr_crop_overlay_pointer.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using H = CropDragHandle;

TEST(PrCropOverlayPointer, HitZones) {
  const QRectF r(QPointF(100, 100), QPointF(300, 250));
  struct Case {
    QPointF p;
    H handle;
  };
  const Case cases[] = {
      {{100, 100}, H::topLeft},
      {{93, 93}, H::topLeft},  // 10 pixels off the corner, outside the frame
      {{311, 92}, H::topRight},
      {{105, 260}, H::bottomLeft},
      {{300, 250}, H::bottomRight},
      {{200, 85}, H::top},
      {{200, 115}, H::top},
      {{200, 264}, H::bottom},
      {{90, 175}, H::left},
      {{310, 175}, H::right},
      {{117, 100}, H::top},  // the edge band starts 16 from the corner
      {{200, 175}, H::inside},
      {{100.5, 140}, H::left},
      {{200, 80}, H::rotate},  // 20 pixels outside an edge
      {{0, 0}, H::rotate},
      {{5000, 5000}, H::rotate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.p.x()).arg(c.p.y()).toStdString());
    EXPECT_EQ(cropHitTest(r, c.p), c.handle);
  }
  // A frame narrower than 32 pixels has no edge bands between its corners.
  const QRectF narrow(QPointF(100, 100), QPointF(125, 300));
  EXPECT_EQ(cropHitTest(narrow, {112, 100}), H::topLeft);
  EXPECT_EQ(cropHitTest(narrow, {112.5, 90}), H::rotate);
  EXPECT_EQ(cropHitTest(narrow, {112.5, 200}), H::left);
  EXPECT_EQ(cropHitTest(QRectF(QPointF(100, 100), QPointF(125, 125)), {112.5, 112.5}), H::inside);
}

TEST(PrCropOverlayPointer, CursorsOfTheZones) {
  EXPECT_EQ(cropHandleCursor(H::none), Qt::ArrowCursor);
  EXPECT_EQ(cropHandleCursor(H::topLeft), Qt::SizeFDiagCursor);
  EXPECT_EQ(cropHandleCursor(H::bottomRight), Qt::SizeFDiagCursor);
  EXPECT_EQ(cropHandleCursor(H::topRight), Qt::SizeBDiagCursor);
  EXPECT_EQ(cropHandleCursor(H::bottomLeft), Qt::SizeBDiagCursor);
  EXPECT_EQ(cropHandleCursor(H::top), Qt::SizeVerCursor);
  EXPECT_EQ(cropHandleCursor(H::right), Qt::SizeHorCursor);
  EXPECT_EQ(cropHandleCursor(H::inside), Qt::SizeAllCursor);
  EXPECT_EQ(cropHandleCursor(H::rotate), Qt::BlankCursor);
}

// A 1000 x 500 photo shown at (0, 0); the crop starts at 0.2 .. 0.8.
struct DragCase {
  const char* name;
  QPointF from, to;
  PrCropTransform expected;
};

TEST(PrCropOverlayPointer, DragsMoveEdgesWithinThePhotoAndTheMinimumSize) {
  const QRectF image(0, 0, 1000, 500);
  const PrCropTransform start{0.2, 0.2, 0.8, 0.8, 0, false, false, 0};
  const DragCase cases[] = {
      {"top-left corner", {200, 100}, {300, 150}, {0.3, 0.3, 0.8, 0.8}},
      {"corner beyond the photo", {800, 400}, {1500, 900}, {0.2, 0.2, 1.0, 1.0}},
      {"left edge past the right", {200, 250}, {1200, 250}, {0.8 - kCropMinimumSize, 0.2, 0.8, 0.8}},
      {"bottom edge above the top", {500, 400}, {500, -300}, {0.2, 0.2, 0.8, 0.2 + kCropMinimumSize}},
      {"top edge moves only the top", {500, 100}, {800, 50}, {0.2, 0.1, 0.8, 0.8}},
      {"move keeps the size", {500, 250}, {600, 200}, {0.3, 0.1, 0.9, 0.7}},
      {"move stops at the border", {500, 250}, {-900, 900}, {0.0, 0.4, 0.6, 1.0}},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    PrCropOverlayPointer pointer;
    pointer.panStart(c.from, cropScreenRect(image, start), start);
    // One step of the way, then the rest: each step counts from the start.
    const std::optional<PrCropTransform> mid = pointer.panUpdate((c.from + c.to) / 2, image, start);
    ASSERT_TRUE(mid.has_value());
    const std::optional<PrCropTransform> end = pointer.panUpdate(c.to, image, *mid);
    ASSERT_TRUE(end.has_value());
    EXPECT_NEAR(end->left, c.expected.left, 1e-9);
    EXPECT_NEAR(end->top, c.expected.top, 1e-9);
    EXPECT_NEAR(end->right, c.expected.right, 1e-9);
    EXPECT_NEAR(end->bottom, c.expected.bottom, 1e-9);
    EXPECT_EQ(end->angle, 0);
    pointer.panEnd();
    EXPECT_EQ(pointer.activeHandle(), H::none);
    EXPECT_FALSE(pointer.panUpdate(c.to, image, *end).has_value());
  }
}

TEST(PrCropOverlayPointer, AFrameNarrowerThanTheMinimumKeepsItsEdgesInOrder) {
  // A one-pixel crop at the photo's left edge, typed in the panel: the left
  // edge's bounds cross (0 .. right - 0.05), so it stays where it is.
  const QRectF image(0, 0, 1000, 500);
  const PrCropTransform thin{0.0, 0.2, 0.001, 0.8, 0, false, false, 0};
  PrCropOverlayPointer pointer;
  pointer.panStart({0, 250}, cropScreenRect(image, thin), thin);
  ASSERT_EQ(pointer.activeHandle(), H::left);
  for (double x : {-300.0, 300.0}) {
    const std::optional<PrCropTransform> next = pointer.panUpdate({x, 250}, image, thin);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->left, 0.0);
    EXPECT_EQ(next->right, 0.001);
  }
  // The same at the right edge.
  const PrCropTransform thinRight{0.999, 0.2, 1.0, 0.8, 0, false, false, 0};
  PrCropOverlayPointer right;
  right.panStart({1000, 400}, cropScreenRect(image, thinRight), thinRight);
  ASSERT_EQ(right.activeHandle(), H::bottomLeft);  // the corners come first
  const std::optional<PrCropTransform> next = right.panUpdate({400, 450}, image, thinRight);
  ASSERT_TRUE(next.has_value());
  EXPECT_LE(next->left, next->right);
}

TEST(PrCropOverlayPointer, RotationFollowsThePointerAroundTheCentre) {
  const QRectF image(0, 0, 1000, 1000);
  const PrCropTransform start{0.25, 0.25, 0.75, 0.75, 170, false, false, 0};
  PrCropOverlayPointer pointer;
  // From the right of the centre (500, 500) to below it: a clockwise quarter.
  pointer.panStart({900, 500}, cropScreenRect(image, start), start);
  ASSERT_EQ(pointer.activeHandle(), H::rotate);
  std::optional<PrCropTransform> next = pointer.panUpdate({500, 900}, image, start);
  ASSERT_TRUE(next.has_value());
  EXPECT_NEAR(next->angle, -100, 1e-9);  // 260 brought into -180..180
  EXPECT_EQ(next->left, 0.25);
  // A full turn in steps comes back to the start angle.
  for (int step = 1; step <= 8; ++step) {
    const double a = step * M_PI / 4;
    next = pointer.panUpdate(QPointF(500 + 400 * std::cos(a), 500 + 400 * std::sin(a)), image, *next);
    ASSERT_TRUE(next.has_value());
    EXPECT_GE(next->angle, -180);
    EXPECT_LE(next->angle, 180);
  }
  EXPECT_NEAR(next->angle, 170, 1e-9);
  EXPECT_EQ(pointer.cursor(), Qt::BlankCursor);
  ASSERT_TRUE(pointer.rotateCursorAt().has_value());
}

TEST(PrCropOverlayPointer, HoverAndExit) {
  const QRectF r(100, 100, 200, 200);
  PrCropOverlayPointer pointer;
  EXPECT_FALSE(pointer.exit());  // at rest: nothing to redraw
  EXPECT_TRUE(pointer.hover({200, 200}, r));
  EXPECT_EQ(pointer.cursor(), Qt::SizeAllCursor);
  EXPECT_FALSE(pointer.hover({210, 200}, r));  // the same zone
  EXPECT_FALSE(pointer.rotateCursorAt().has_value());
  EXPECT_TRUE(pointer.hover({20, 20}, r));
  EXPECT_EQ(pointer.cursor(), Qt::BlankCursor);
  EXPECT_TRUE(pointer.hover({25, 20}, r));  // the drawn cursor follows
  EXPECT_EQ(*pointer.rotateCursorAt(), QPointF(25, 20));
  EXPECT_TRUE(pointer.exit());
  EXPECT_EQ(pointer.cursor(), Qt::ArrowCursor);
  EXPECT_FALSE(pointer.hoverPoint().has_value());
  EXPECT_FALSE(pointer.exit());
  // During a drag the cursor is the dragged zone's.
  pointer.panStart({100, 100}, r, {});
  EXPECT_EQ(pointer.cursor(), Qt::SizeFDiagCursor);
}

}  // namespace
}  // namespace zv
