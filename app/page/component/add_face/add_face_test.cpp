/*
 * Checks the framing of a missed face from the arithmetic up to the widgets. The geometry tests
 * call the conversion functions directly with a transform whose numbers can be worked out by hand.
 * The overlay tests then send mouse events through the widgets with the same transform and collect
 * the confirmed image rectangles in a list. Key and application-state changes are fed straight
 * into the layer's handlers, so they do not depend on keyboard focus.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include "page/component/add_face/add_face_geometry.h"
#include "page/component/add_face/add_face_overlays.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"

namespace zv {

namespace {
const ZoomableViewportTransform kFit6000{800.0 / 6000, {0, 100.0 / 3}, 800.0 / 6000, {800, 600}, {6000, 4000}};
}

TEST(AddFaceGeometry, DragToImageRectAtFit) {
  // 45 x 300 image pixels: too narrow.
  EXPECT_FALSE(viewportDragToImageRect({100, 100}, {106, 140}, 6000, 4000, kFit6000));
  // x runs from 100 * 7.5 = 750 to 120 * 7.5 = 900. For y the margin comes off first: (100 -
  // 33.33) * 7.5 = 500 and (140 - 33.33) * 7.5 = 800.
  auto r = viewportDragToImageRect({100, 100}, {120, 140}, 6000, 4000, kFit6000);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->left(), 750, 1e-9);
  EXPECT_NEAR(r->top(), 500, 1e-9);
  EXPECT_NEAR(r->right(), 900, 1e-9);
  EXPECT_NEAR(r->bottom(), 800, 1e-9);
  // Reverse drag gives the same rectangle.
  EXPECT_EQ(*viewportDragToImageRect({120, 140}, {100, 100}, 6000, 4000, kFit6000), *r);
  // Partly outside is clamped; wholly outside collapses and is refused.
  auto clamped = viewportDragToImageRect({-50, 10}, {20, 80}, 6000, 4000, kFit6000);
  ASSERT_TRUE(clamped);
  // Viewport y = 10 lies in the margin above the image and maps to (10 - 33.33) * 7.5 = -175, so
  // the top is clamped as well as the left.
  EXPECT_EQ(clamped->left(), 0);
  EXPECT_EQ(clamped->top(), 0);
  // Both x values map to negative image positions and clamp to 0, which leaves no width.
  EXPECT_FALSE(viewportDragToImageRect({-50, 0}, {-10, 30}, 6000, 4000, kFit6000));
  // The eraser's smaller minimum.
  EXPECT_TRUE(viewportDragToImageRect({100, 100}, {106, 140}, 6000, 4000, kFit6000, 12));
  ZoomableViewportTransform zero = kFit6000;
  // A scale of 0 cannot be divided by, so even a large drag has to give no rectangle.
  zero.scale = 0;
  EXPECT_FALSE(viewportDragToImageRect({0, 0}, {500, 500}, 6000, 4000, zero));
}

TEST(AddFaceGeometry, EffectiveTransformFallsBackToFitWhenStale) {
  ZoomableViewportTransform zoomed{0.5, {-100, -50}, 0.1333, {800, 600}, {6000, 4000}};
  // A viewport half a pixel wider than the recorded 800 still counts as the same, so the zoomed
  // scale is kept; the next case shows that a whole pixel does not.
  EXPECT_DOUBLE_EQ(addFaceEffectiveTransform(6000, 4000, zoomed, {800.5, 600}).scale, 0.5);
  const auto stale = addFaceEffectiveTransform(6000, 4000, zoomed, {801, 600});
  EXPECT_DOUBLE_EQ(stale.scale, 801.0 / 6000);  // fitted to the overlay's own size
  // At width 801 the image is 4000 * 801 / 6000 = 534 high, so the top margin is (600 - 534) / 2 =
  // 33.
  EXPECT_NEAR(stale.offset.y(), (600 - 4000 * 801.0 / 6000) / 2, 1e-9);
  EXPECT_EQ(stale.viewportSize, QSizeF(801, 600));
  EXPECT_DOUBLE_EQ(addFaceEffectiveTransform(6000, 4000, std::nullopt, {800, 600}).scale, 800.0 / 6000);
  // An image without width cannot be fitted; the scale falls back to 1.
  EXPECT_DOUBLE_EQ(addFaceEffectiveTransform(0, 4000, std::nullopt, {800, 600}).scale, 1.0);
}

TEST(AddFaceRegionOverlay, DragConfirmsImageRectOrWarnsWhenTooSmall) {
  QWidget window;
  window.resize(800, 600);
  QList<QRectF> confirmed;
  // The window owns the overlay and deletes it at the end of the test. The cancel callback is left
  // empty because nothing here presses the cancel button.
  auto* overlay = new AddFaceRegionOverlay(6000, 4000, kFit6000, [&](const QRectF& r) { confirmed.append(r); }, {},
                                           &window);
  overlay->resize(800, 600);
  window.show();
  QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(overlay, QPoint(110, 120));
  QTest::mouseMove(overlay, QPoint(120, 140));
  ASSERT_TRUE(overlay->selection());
  QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(120, 140));
  ASSERT_EQ(confirmed.size(), 1);
  EXPECT_NEAR(confirmed[0].left(), 750, 1e-6);
  // The release ends the drag, so no outline stays behind after a confirmation.
  EXPECT_FALSE(overlay->selection());
  QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(overlay, QPoint(103, 110));
  QTest::mouseMove(overlay, QPoint(106, 140));
  // 6 x 40 viewport pixels are 45 x 300 image pixels. The width is under the minimum of 48, so the
  // list keeps its one entry and a warning bar appears in the window.
  QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(106, 140));
  EXPECT_EQ(confirmed.size(), 1);
  auto bars = window.findChildren<InfoBarEntry*>();
  ASSERT_EQ(bars.size(), 1);
  auto* card = qobject_cast<InfoBarCard*>(bars[0]->card());
  EXPECT_EQ(card->title(), QStringLiteral("提示"));
  EXPECT_EQ(card->content(), QStringLiteral("框选区域过小，请拖大后再试"));
  EXPECT_EQ(card->severity(), InfoBarSeverity::warning);
}

TEST(AddFaceModifierDragLayer, AltShowsHintReleaseCancelsDragAndFocusLossResets) {
  QWidget window;
  window.resize(800, 600);
  QList<QRectF> confirmed;
  auto* layer = new AddFaceModifierDragLayer(true, 6000, 4000, kFit6000, [&](const QRectF& r) { confirmed.append(r); },
                                             &window);
  layer->resize(800, 600);
  window.show();
  // Without Alt the layer lets mouse events through to what lies below it; holding Alt makes it
  // take them.
  EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
  QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  layer->onKeyEvent(&altDown);
  EXPECT_TRUE(layer->modifierHeld());
  EXPECT_FALSE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(layer->hint()->isVisible());
  EXPECT_EQ(layer->hint()->text(), QStringLiteral("Alt+拖动框选补检"));
  // Alt released mid-drag: the drag is dropped without a report.
  QTest::mousePress(layer, Qt::LeftButton, Qt::AltModifier, QPoint(100, 100));
  QTest::mouseMove(layer, QPoint(150, 150));
  EXPECT_TRUE(layer->selection());
  QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
  // Dropping the drag here means that the later button release finds nothing to confirm.
  layer->onKeyEvent(&altUp);
  EXPECT_FALSE(layer->selection());
  QTest::mouseRelease(layer, Qt::LeftButton, {}, QPoint(150, 150));
  EXPECT_TRUE(confirmed.isEmpty());
  EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
  // A full Alt drag confirms.
  layer->onKeyEvent(&altDown);
  QTest::mousePress(layer, Qt::LeftButton, Qt::AltModifier, QPoint(100, 100));
  QTest::mouseMove(layer, QPoint(120, 140));
  QTest::mouseRelease(layer, Qt::LeftButton, Qt::AltModifier, QPoint(120, 140));
  EXPECT_EQ(confirmed.size(), 1);
  // Leaving the application while Alt is held.
  layer->onApplicationStateChanged(Qt::ApplicationInactive);
  // No Alt release was fed in after the second press, so the hold has to be cleared by the state
  // change itself.
  EXPECT_FALSE(layer->modifierHeld());
  EXPECT_FALSE(layer->isActive());
}

// With enabled set to false the Alt press leaves no trace: the layer does not enter the held state
// and goes on passing mouse events through.
TEST(AddFaceModifierDragLayer, DisabledLayerIgnoresAlt) {
  QWidget window;
  auto* layer = new AddFaceModifierDragLayer(false, 6000, 4000, std::nullopt, {}, &window);
  window.show();
  QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  layer->onKeyEvent(&altDown);
  EXPECT_FALSE(layer->modifierHeld());
  EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(AddFaceModeToggleButton, TextsFollowModeAndBusyDisables) {
  int presses = 0;
  AddFaceModeToggleButton b(false, false, [&] { ++presses; });
  EXPECT_TRUE(b.text().contains(QStringLiteral("手动框脸")));
  EXPECT_EQ(b.toolTip(), QStringLiteral("在照片上拖动框选，补检未识别的人脸"));
  b.click();
  EXPECT_EQ(presses, 1);
  // Active selects the cancelling text and tool tip, while busy disables the button; the two are
  // independent arguments.
  b.setState(true, true);
  EXPECT_TRUE(b.text().contains(QStringLiteral("取消框选")));
  EXPECT_EQ(b.toolTip(), QStringLiteral("退出框选模式"));
  EXPECT_FALSE(b.isEnabled());
  EXPECT_EQ(b.height(), 28);
}

}  // namespace zv
