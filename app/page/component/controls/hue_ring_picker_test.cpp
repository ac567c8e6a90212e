/*
 * Tests the ring's geometry as plain arithmetic, then drives a shown picker with real clicks,
 * drags and keys in both orientations. The steps of the second test build on one another: the ring
 * sets a hue, the square changes the other two values, and then come the number fields, the hex
 * field and a grey set from code. Along the way it checks that the views agree and that the alpha
 * lasts.
 */
#include "page/component/controls/hue_ring_picker.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "widget_probe.h"

namespace zv {
namespace {

TEST(HueRingGeometry, HuesGoAnticlockwiseFromTheRightAndTheSquareHoldsSaturationAndBrightness) {
  const HueRingGeometry g = HueRingGeometry::forSide(260);
  EXPECT_EQ(g.centre, QPointF(130, 130));
  // The middle of the band, so the four points lie clearly on the ring and not on its edge.
  const double mid = (g.outerRadius + g.innerRadius) / 2;
  struct Case {
    QPointF at;
    int hue;
  } cases[] = {{{130 + mid, 130}, 0}, {{130, 130 - mid}, 90}, {{130 - mid, 130}, 180}, {{130, 130 + mid}, 270}};
  for (const Case& c : cases) {
    EXPECT_EQ(g.hueAt(c.at), c.hue) << c.hue;
    EXPECT_TRUE(g.onRing(c.at)) << c.hue;
  }
  // ringPoint and hueAt have to undo each other; 359 also covers the hues just below the wrap to
  // 0.
  for (int hue : {0, 45, 120, 200, 359}) EXPECT_EQ(g.hueAt(g.ringPoint(hue)), hue) << hue;
  EXPECT_FALSE(g.onRing(g.centre));
  EXPECT_FALSE(g.onRing(QPointF(130 + g.outerRadius + 1, 130)));
  // The square lies inside the ring.
  EXPECT_LT(std::hypot(g.square.left() - 130, g.square.top() - 130), g.innerRadius);
  EXPECT_EQ(g.saturationValueAt(g.square.topLeft()), qMakePair(0, 100));
  EXPECT_EQ(g.saturationValueAt(g.square.bottomRight()), qMakePair(100, 0));
  EXPECT_EQ(g.saturationValueAt(g.squarePoint(30, 70)), qMakePair(30, 70));
  EXPECT_EQ(g.saturationValueAt(g.square.bottomRight() + QPointF(40, 40)), qMakePair(100, 0));  // clamped
}

// Both layouts: fields beside the ring, and under it for a narrow dialog.
TEST(HueRingPicker, RingSquareFieldsAndHexMoveOneColourAndKeepItsAlpha) {
  for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
    SCOPED_TRACE(orientation == Qt::Vertical ? "vertical" : "horizontal");
    // Half transparent, so that a step which drops the alpha shows up.
    HueRingPicker picker(QColor(255, 0, 0, 128), orientation);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    auto* hue = picker.findChild<QSpinBox*>(QStringLiteral("hueRingHue"));
    auto* saturation = picker.findChild<QSpinBox*>(QStringLiteral("hueRingSaturation"));
    auto* value = picker.findChild<QSpinBox*>(QStringLiteral("hueRingBrightness"));
    ASSERT_TRUE(hue && saturation && value);
    EXPECT_EQ(hue->value(), 0);
    EXPECT_EQ(saturation->value(), 100);
    EXPECT_EQ(value->value(), 100);
    EXPECT_EQ(picker.hexField()->text(), QStringLiteral("#FF0000"));

    QList<QColor> changes;
    QObject::connect(&picker, &HueRingPicker::colorChanged, [&](const QColor& c) { changes << c; });
    HueRingCanvas* canvas = picker.canvas();
    const HueRingGeometry g = canvas->geometryNow();
    // The click lands on a whole pixel. At a mid radius of about 114 one pixel is half a degree,
    // hence the tolerance of 1 on the hue.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, g.ringPoint(120).toPoint());
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_NEAR(changes.last().hsvHue(), 120, 1);
    EXPECT_EQ(changes.last().alpha(), 128);
    // Full green and no red show that saturation and brightness stayed at 100 while the hue moved.
    EXPECT_EQ(picker.color().green(), 255);
    EXPECT_EQ(picker.color().red(), 0);

    // Dragging over the square moves saturation and brightness only.
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, g.squarePoint(90, 90).toPoint());
    QTest::mouseMove(canvas, g.squarePoint(50, 40).toPoint());
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, g.squarePoint(50, 40).toPoint());
    // A pixel is about 0.73 percent of a square some 136.6 wide, so rounding to a pixel stays
    // within 1.
    EXPECT_NEAR(saturation->value(), 50, 1);
    EXPECT_NEAR(value->value(), 40, 1);
    EXPECT_NEAR(hue->value(), 120, 1);
    EXPECT_EQ(picker.color().alpha(), 128);
    testing_support::saveScreenshot(&picker, orientation == Qt::Vertical ? QStringLiteral("controls/hue_ring_vertical")
                                                                         : QStringLiteral("controls/hue_ring"));
    if (orientation == Qt::Vertical) {
      // Within the 360 logical pixels of the narrow dialogs.
      EXPECT_LE(picker.sizeHint().width(), 336);
      EXPECT_GT(picker.sizeHint().height(), picker.sizeHint().width());
    }

    // Each setValue passes through the picker at once and refreshes the other fields, so the
    // colour is pure blue only after the third.
    hue->setValue(240);
    saturation->setValue(100);
    value->setValue(100);
    EXPECT_EQ(picker.color().rgb(), qRgb(0, 0, 255));
    picker.hexField()->setFocus();
    picker.hexField()->selectAll();
    // Typed without the hash, which the picker adds; Return ends the editing and applies the text.
    QTest::keyClicks(picker.hexField(), QStringLiteral("ffcc00"));
    QTest::keyClick(picker.hexField(), Qt::Key_Return);
    EXPECT_EQ(picker.color(), QColor(255, 204, 0, 128));
    // Red 255, green 204 and blue 0 give 60 * 204 / 255 = 48.
    EXPECT_EQ(hue->value(), 48);
    // Grey has no hue of its own: the ring keeps the last one.
    picker.setColor(QColor(128, 128, 128));
    EXPECT_EQ(hue->value(), 48);
    EXPECT_EQ(saturation->value(), 0);
  }
}

}  // namespace
}  // namespace zv
