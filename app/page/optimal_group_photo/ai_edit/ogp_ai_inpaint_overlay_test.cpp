// Framing the AI edit's region over a zoomed photo: drags in every
// direction, frames too small, clamping at the photo's edge, right-click,
// the locked and inactive states, and the clip at a high zoom.
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_overlay.h"

#include <QLabel>
#include <QPainter>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <cmath>

#include <gtest/gtest.h>

#include "widget_probe.h"

namespace zv::ogp {
namespace {

// 400 × 300 content shown at 1.5 from (100, 50) in an 800 × 600 view.
ZoomableViewportTransform overlayTestTransform(double scale = 1.5, QPointF offset = {100, 50}) {
  // A content point lands at offset + point × scale, so by default the photo spans x 100 to 700
  // and y 50 to 500, with a margin on every side for drags that start or end off it.
  ZoomableViewportTransform t;
  t.scale = scale;
  t.offset = offset;
  t.viewportSize = QSizeF(800, 600);
  t.contentSize = QSizeF(400, 300);
  return t;
}

struct OverlayTestHarness {
  OverlayTestHarness() {
    overlay.resize(800, 600);
    overlay.setContentSize(400, 300);
    overlay.setTransform(overlayTestTransform());
    // Plays the owner's part: each report is recorded, then handed back as the selection, so the
    // hint and outline are checked after a full round trip. setSelection itself must not report,
    // or the size checks below would count too many.
    overlay.setOnSelectionChanged([this](std::optional<QRectF> r) {
      reported << r;
      overlay.setSelection(r);
    });
    overlay.show();
  }
  // The stop halfway gives the overlay two moves. toPoint rounds to whole view pixels, which is
  // why the checks below need a tolerance.
  void drag(QPointF from, QPointF to) {
    QTest::mousePress(&overlay, Qt::LeftButton, {}, from.toPoint());
    QTest::mouseMove(&overlay, ((from + to) / 2).toPoint());
    QTest::mouseMove(&overlay, to.toPoint());
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, to.toPoint());
  }
  // Has to match the default transform: content (20, 30) becomes view (130, 95).
  QPointF view(double x, double y) const { return QPointF(100 + x * 1.5, 50 + y * 1.5); }

  OgpAiInpaintOverlay overlay;
  QList<std::optional<QRectF>> reported;
};

TEST(OgpAiInpaintOverlay, DragsBecomeSnappedContentRectanglesOrNothingWhenTooSmall) {
  struct Row {
    const char* name;
    QPointF from, to;  // content pixels
    std::optional<QRectF> expected;
  };
  // The fractions row runs from 20.4 to 120.4 and is expected as 20 to 121: left and top round
  // down, right and bottom round up. The 40 by 200 row shows that one short side is enough to
  // refuse a frame. In the last row the drag is 140 wide but only 0 to 40 lies on the photo, so
  // the size is judged after clamping.
  const Row rows[] = {
      {"plain", {20, 30}, {120, 130}, QRectF(20, 30, 100, 100)},
      {"bottom-right to top-left", {120, 130}, {20, 30}, QRectF(20, 30, 100, 100)},
      {"fractions grow outward", {20.4, 30.4}, {120.4, 130.4}, QRectF(20, 30, 101, 101)},
      {"from outside the photo", {-50, -40}, {60, 70}, QRectF(0, 0, 60, 70)},
      {"past the far corner", {350, 250}, {500, 400}, QRectF(350, 250, 50, 50)},
      {"40 by 200", {20, 30}, {60, 230}, std::nullopt},
      {"clamped below 48", {-100, 10}, {40, 120}, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OverlayTestHarness h;
    // Gives a refused drag something to leave untouched.
    h.overlay.setSelection(QRectF(1, 2, 50, 50));
    h.drag(h.view(r.from.x(), r.from.y()), h.view(r.to.x(), r.to.y()));
    EXPECT_FALSE(h.overlay.isDragging());
    if (r.expected) {
      ASSERT_EQ(h.reported.size(), 1);
      ASSERT_TRUE(h.reported[0]);
      // Mouse positions are whole view pixels: allow one content pixel.
      EXPECT_NEAR(h.reported[0]->left(), r.expected->left(), 1);
      EXPECT_NEAR(h.reported[0]->top(), r.expected->top(), 1);
      EXPECT_NEAR(h.reported[0]->right(), r.expected->right(), 1);
      EXPECT_NEAR(h.reported[0]->bottom(), r.expected->bottom(), 1);
      for (double v : {h.reported[0]->left(), h.reported[0]->top(), h.reported[0]->width(), h.reported[0]->height()}) {
        EXPECT_EQ(v, std::round(v));
      }
    } else {
      // The earlier selection stays and nothing is said.
      EXPECT_TRUE(h.reported.isEmpty());
      // In view pixels: 100 + 1 × 1.5 = 101.5, 50 + 2 × 1.5 = 53 and 50 × 1.5 = 75.
      EXPECT_EQ(h.overlay.paintedRect(), QRectF(101.5, 53, 75, 75));
    }
  }
}

TEST(OgpAiInpaintOverlay, RightClickClearsTheSelectionOrOnlyDropsARunningDrag) {
  OverlayTestHarness h;
  h.overlay.setSelection(QRectF(10, 10, 100, 100));
  EXPECT_EQ(h.overlay.hint()->text(), QStringLiteral("拖动可重新框选，右键取消"));
  QTest::mousePress(&h.overlay, Qt::LeftButton, {}, h.view(200, 200).toPoint());
  QTest::mouseMove(&h.overlay, h.view(300, 280).toPoint());
  EXPECT_TRUE(h.overlay.isDragging());
  // The press alone has to end the drag. The left button still counts as down here, and its
  // release below must not report the dropped frame.
  QTest::mousePress(&h.overlay, Qt::RightButton, {}, h.view(300, 280).toPoint());
  EXPECT_FALSE(h.overlay.isDragging());
  EXPECT_TRUE(h.reported.isEmpty());
  QTest::mouseRelease(&h.overlay, Qt::LeftButton, {}, h.view(300, 280).toPoint());
  EXPECT_TRUE(h.reported.isEmpty());

  QTest::mouseClick(&h.overlay, Qt::RightButton, {}, h.view(50, 50).toPoint());
  ASSERT_EQ(h.reported.size(), 1);
  EXPECT_EQ(h.reported[0], std::nullopt);
  EXPECT_EQ(h.overlay.hint()->text(), QStringLiteral("拖动框选需要 AI 重绘的区域"));
  EXPECT_EQ(h.overlay.paintedRect(), std::nullopt);
}

TEST(OgpAiInpaintOverlay, LockedAndInactiveOverlaysTakeNoInputButKeepDrawing) {
  OverlayTestHarness h;
  h.overlay.setSelection(QRectF(10, 10, 100, 100));
  // Qt now passes the mouse to whatever lies below, while the outline stays at 100 + 10 × 1.5 =
  // 115 and 50 + 10 × 1.5 = 65.
  h.overlay.setActive(false);
  EXPECT_TRUE(h.overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(h.overlay.hint()->isHidden());
  EXPECT_EQ(h.overlay.paintedRect(), QRectF(115, 65, 150, 150));
  // Locking brings the hint back even though the overlay is still inactive.
  h.overlay.setLocked(true);
  EXPECT_FALSE(h.overlay.hint()->isHidden());
  EXPECT_EQ(h.overlay.hint()->text(), QStringLiteral("重绘中，选区已锁定"));
  h.overlay.setLocked(false);
  h.overlay.setActive(true);
  EXPECT_FALSE(h.overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(h.overlay.cursor().shape(), Qt::CrossCursor);
}

TEST(OgpAiInpaintOverlay, AtAHighZoomTheOutlineIsClippedToTheVisiblePhoto) {
  OverlayTestHarness h;
  h.overlay.setTransform(overlayTestTransform(8, {-1200, -900}));
  h.overlay.setSelection(QRectF(100, 80, 200, 150));
  // At scale 8 the photo spans -1200 to 2000 by -900 to 1500, so the clip is the whole view. The
  // rectangle itself is not cut: its left edge is 100 × 8 - 1200 = -400.
  EXPECT_EQ(h.overlay.paintedClip(), QRectF(0, 0, 800, 600));
  EXPECT_EQ(h.overlay.paintedRect(), QRectF(-400, -260, 1600, 1200));
  // The photo now spans 500 to 900 by 400 to 700, and only its top-left 300 × 200 is in view.
  h.overlay.setTransform(overlayTestTransform(1, {500, 400}));
  EXPECT_EQ(h.overlay.paintedClip(), QRectF(500, 400, 300, 200));
}

TEST(OgpAiInpaintOverlay, WheelGoesToTheViewAndAMissingTransformReportsNothing) {
  OverlayTestHarness h;
  int wheels = 0;
  h.overlay.setOnPointerSignal([&](QWheelEvent*) { ++wheels; });
  QWheelEvent wheel(QPointF(300, 300), h.overlay.mapToGlobal(QPointF(300, 300)), {}, QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&h.overlay, &wheel);
  EXPECT_EQ(wheels, 1);
  // Without a transform a view point has no content position, so the whole drag is ignored.
  h.overlay.setTransform(std::nullopt);
  h.drag(QPointF(100, 100), QPointF(400, 400));
  EXPECT_TRUE(h.reported.isEmpty());
}

// A photo under the overlay, for the pictures a person looks at.
class OverlayShotBackdrop : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(24, 24, 26));
    QLinearGradient g(100, 50, 700, 500);
    g.setColorAt(0, QColor(90, 120, 160));
    g.setColorAt(1, QColor(40, 60, 50));
    // The same area the default transform gives the photo, 400 × 1.5 by 300 × 1.5, so change both
    // together.
    p.fillRect(QRectF(100, 50, 600, 450), g);
    p.setBrush(QColor(210, 170, 140));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(220 + i * 120, 260), 36, 44);
  }
};

TEST(OgpAiInpaintOverlay, ScreenshotsOfTheSelectionAndTheLockedState) {
  OverlayShotBackdrop backdrop;
  backdrop.resize(800, 600);
  auto* overlay = new OgpAiInpaintOverlay(&backdrop);
  overlay->resize(800, 600);
  overlay->setContentSize(400, 300);
  overlay->setTransform(overlayTestTransform());
  overlay->setOnSelectionChanged([overlay](std::optional<QRectF> r) { overlay->setSelection(r); });
  backdrop.show();
  QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(370, 190));
  QTest::mouseMove(overlay, QPoint(520, 330));
  QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(520, 330));
  ASSERT_TRUE(overlay->paintedRect());
  const QImage selected = testing_support::saveScreenshot(&backdrop, QStringLiteral("ogp_ai_edit/overlay_selection"));
  // The frame's fill tints the photo green inside the selection only.
  const QColor in = selected.pixelColor(400, 310);
  const QColor out = selected.pixelColor(300, 400);
  EXPECT_GT(in.green(), in.blue());
  EXPECT_GT(out.blue(), out.green());
  overlay->setActive(false);
  overlay->setLocked(true);
  testing_support::saveScreenshot(&backdrop, QStringLiteral("ogp_ai_edit/overlay_locked"));
  EXPECT_TRUE(overlay->hint()->isVisible());
}

}  // namespace
}  // namespace zv::ogp
