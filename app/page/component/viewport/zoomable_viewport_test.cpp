#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <cmath>

#include "page/component/viewport/image_pyramid.h"
#include "page/component/viewport/preview_zoom.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/component/viewport/zoomable_viewport_math.h"

namespace zv {

namespace {
void flush() { QCoreApplication::processEvents(); }

struct ViewportFixture : ::testing::Test {
  ZoomableViewport* make(QSize viewport, QSizeF content, bool pan = true) {
    v.reset(new ZoomableViewport);
    v->resize(viewport);
    v->setContentSize(content);
    v->setPanEnabled(pan);
    v->show();
    flush();
    return v.get();
  }
  std::unique_ptr<ZoomableViewport> v;
};
}  // namespace

TEST(ViewportMath, FitScaleAndLowerLimit) {
  struct Case {
    QSizeF view, content;
    double fit, min;
    QPointF offset;
  };
  const Case cases[] = {
      {{800, 800}, {4000, 3000}, 0.2, 0.05, {0, 100}},
      {{800, 600}, {40000, 100}, 0.02, 0.02, {0, 299}},
      {{800, 600}, {0, 100}, 1.0, 0.05, {400, 250}},
  };
  for (const Case& c : cases) {
    const double fit = viewport_math::fitScale(c.view, c.content);
    EXPECT_DOUBLE_EQ(fit, c.fit);
    EXPECT_DOUBLE_EQ(viewport_math::minScale(fit), c.min);
    const QPointF off = viewport_math::centerOffset(c.view, c.content, fit);
    EXPECT_NEAR(off.x(), c.offset.x(), 1e-9);
    EXPECT_NEAR(off.y(), c.offset.y(), 1e-9);
  }
}

TEST(ViewportMath, PanClampKeepsSmallContentInsideAndLargeContentCovering) {
  // 100 x 100 content at scale 1 in 400 x 300: anywhere inside.
  EXPECT_EQ(viewport_math::clampPanOffset({-50, 500}, {400, 300}, {100, 100}, 1), QPointF(0, 200));
  EXPECT_EQ(viewport_math::clampPanOffset({120, 80}, {400, 300}, {100, 100}, 1), QPointF(120, 80));
  // 1000 x 1000 content: no gap at any side.
  EXPECT_EQ(viewport_math::clampPanOffset({50, -900}, {400, 300}, {1000, 1000}, 1), QPointF(0, -700));
}

TEST(PreviewZoom, WheelAndPinchSteps) {
  const QPointF off(0, 100), anchor(400, 400);
  auto down = computePreviewWheelZoom(off, anchor, 0.2, 100, 3000, 4000);
  ASSERT_TRUE(down);
  EXPECT_DOUBLE_EQ(down->second, 0.2 * 0.9);  // exp(-0.11) is below 0.9
  auto up = computePreviewWheelZoom(off, anchor, 0.2, -50, 3000, 4000);
  EXPECT_NEAR(up->second, 0.2 * std::exp(0.055), 1e-12);
  EXPECT_FALSE(computePreviewWheelZoom(off, anchor, 0.2, 0, 3000, 4000));
  // The content point under the anchor stays put.
  const QPointF contentPoint = (anchor - off) / 0.2;
  EXPECT_NEAR((off + contentPoint * 0.2 - (up->first + contentPoint * up->second)).manhattanLength(), 0, 1e-9);
  auto pinch = computePreviewPinchZoom(off, anchor, 0.2, 1.5, 3000, 4000);
  EXPECT_NEAR(pinch->second, 0.2 * 1.1, 1e-12);
  EXPECT_FALSE(computePreviewPinchZoom(off, anchor, 0.2, 1.0, 3000, 4000));
  // Limits.
  EXPECT_DOUBLE_EQ(computePreviewWheelZoom(off, anchor, 9.95, -1000, 3000, 4000)->second, 10);
  EXPECT_DOUBLE_EQ(computePreviewWheelZoom(off, anchor, 0.051, 1000, 3000, 4000)->second, 0.05);
}

TEST(PreviewZoom, AnchorOutsideContentUsesNearestEdgeAndScaleTrackerGivesRatios) {
  EXPECT_EQ(clampZoomAnchorToImageRect({900, -20}, {0, 100}, 0.2, 4000, 3000), QPointF(800, 100));
  EXPECT_EQ(clampZoomAnchorToImageRect({900, -20}, {0, 100}, 0.0, 4000, 3000), QPointF(900, -20));
  EXPECT_EQ(clampZoomAnchorToImageRect({900, -20}, {0, 100}, 0.2, 0, 3000), QPointF(900, -20));
  PreviewPanZoomScaleTracker t;
  EXPECT_DOUBLE_EQ(t.consumeScaleDelta(1.2).value(), 1.2);
  EXPECT_DOUBLE_EQ(t.consumeScaleDelta(1.5).value(), 1.25);
  EXPECT_FALSE(t.consumeScaleDelta(1.5));
  t.onStart();
  EXPECT_DOUBLE_EQ(t.last(), 1.0);
}

TEST(ViewportTransform, NearEquals) {
  const ZoomableViewportTransform base{0.5, {10, 10}, 0.2, {800, 600}, {4000, 3000}};
  auto with = [&](auto f) {
    ZoomableViewportTransform t = base;
    f(t);
    return t;
  };
  EXPECT_TRUE(nearEquals(&base, &base));
  EXPECT_FALSE(nearEquals(&base, nullptr));
  const auto closeOne = with([](auto& t) { t.scale += 5e-5; t.offset += QPointF(0.4, -0.4); });
  EXPECT_TRUE(nearEquals(&base, &closeOne));
  const auto scaled = with([](auto& t) { t.scale += 2e-4; });
  EXPECT_FALSE(nearEquals(&base, &scaled));
  const auto moved = with([](auto& t) { t.offset.rx() += 0.5; });
  EXPECT_FALSE(nearEquals(&base, &moved));
  const auto resized = with([](auto& t) { t.viewportSize = {801, 600}; });
  EXPECT_FALSE(nearEquals(&base, &resized));
  const auto refit = with([](auto& t) { t.fitScale += 2e-5; });
  EXPECT_FALSE(nearEquals(&base, &refit));
}

TEST_F(ViewportFixture, FirstLayoutFitsAndReportsAfterTheFrame) {
  v.reset(new ZoomableViewport);
  QSignalSpy transforms(v.get(), &ZoomableViewport::transformChanged);
  QSignalSpy scales(v.get(), &ZoomableViewport::scaleChanged);
  v->resize(800, 800);
  v->setContentSize({4000, 3000});
  EXPECT_EQ(transforms.count(), 0);  // delivered after the frame
  flush();
  ASSERT_EQ(transforms.count(), 1);
  const auto t = transforms.last().at(0).value<ZoomableViewportTransform>();
  EXPECT_DOUBLE_EQ(t.scale, 0.2);
  EXPECT_EQ(t.offset, QPointF(0, 100));
  EXPECT_EQ(t.viewportSize, QSizeF(800, 800));
  EXPECT_GE(scales.count(), 1);
  EXPECT_DOUBLE_EQ(scales.last().at(0).toDouble(), 0.2);
}

TEST_F(ViewportFixture, WheelZoomKeepsPointUnderPointerAndStopsFollowingFit) {
  make({800, 800}, {4000, 3000});
  const QPointF pointer(300, 400);
  const QPointF before = v->transform().toContent(pointer);
  v->wheelZoom(pointer, -50);
  EXPECT_NEAR(v->scale(), 0.2 * std::exp(0.055), 1e-12);
  EXPECT_NEAR((v->transform().toContent(pointer) - before).manhattanLength(), 0, 1e-6);
  EXPECT_FALSE(v->followFit());
  v->wheelZoom(pointer, 100);
  v->wheelZoom(pointer, 100);
  EXPECT_DOUBLE_EQ(v->scale(), std::max(0.05, 0.2 * std::exp(0.055) * 0.81));
}

TEST_F(ViewportFixture, ResizeRefitsUntilZoomedThenKeepsCentreAndWidthRatio) {
  make({800, 800}, {4000, 3000});
  v->resize(400, 400);
  flush();
  EXPECT_DOUBLE_EQ(v->scale(), 0.1);
  EXPECT_EQ(v->offset(), QPointF(0, 50));
  v->wheelZoom({200, 200}, -500);  // zoom in by 10 %
  const double s = v->scale();
  const QPointF centreContent = v->transform().toContent({200, 200});
  v->resize(800, 600);
  flush();
  EXPECT_NEAR(v->scale(), s * 2, 1e-12);
  EXPECT_NEAR((v->transform().toContent({400, 300}) - centreContent).manhattanLength(), 0, 1e-6);
  v->fitToViewport();
  EXPECT_DOUBLE_EQ(v->scale(), viewport_math::fitScale({800, 600}, {4000, 3000}));
  EXPECT_TRUE(v->followFit());
}

TEST_F(ViewportFixture, NewContentKeyRefitsAndReportsEvenTheSameTransform) {
  make({800, 800}, {4000, 3000});
  v->setContentKey(QStringLiteral("a.jpg"));
  flush();
  QSignalSpy transforms(v.get(), &ZoomableViewport::transformChanged);
  v->wheelZoom({400, 400}, -200);
  flush();
  v->wheelZoom({400, 400}, 200);  // back near the fit, not a refit
  v->setContentKey(QStringLiteral("b.jpg"));
  flush();
  ASSERT_GE(transforms.count(), 2);
  EXPECT_DOUBLE_EQ(transforms.last().at(0).value<ZoomableViewportTransform>().scale, 0.2);
  const int before = transforms.count();
  v->setContentKey(QStringLiteral("c.jpg"));  // identical fitted transform
  flush();
  EXPECT_EQ(transforms.count(), before + 1);
  v->setContentKey(QStringLiteral("c.jpg"));  // same key: nothing
  flush();
  EXPECT_EQ(transforms.count(), before + 1);
}

// A photo's size may come after its key: the fit follows it, and a view
// the user zoomed keeps its scale through a new size.
TEST_F(ViewportFixture, ASizeThatComesAfterTheKeyIsFittedWhileTheFitHolds) {
  make({800, 800}, {});
  v->setContentKey(QStringLiteral("a.jpg"));
  v->setContentSize({4000, 3000});
  EXPECT_DOUBLE_EQ(v->scale(), 0.2);
  EXPECT_EQ(v->offset(), QPointF(0, 100));
  EXPECT_TRUE(v->followFit());
  v->setContentSize({3000, 4000});
  EXPECT_DOUBLE_EQ(v->scale(), 0.2);
  EXPECT_EQ(v->offset(), QPointF(100, 0));
  v->wheelZoom({400, 400}, -200);
  const double zoomed = v->scale();
  v->setContentSize({6000, 4000});
  EXPECT_EQ(v->scale(), zoomed);
  EXPECT_FALSE(v->followFit());
}

TEST_F(ViewportFixture, DragPanWithCursorReportsPanningOnceAndEndsIt) {
  make({400, 300}, {2000, 1500});
  v->setPanCursor(QCursor(Qt::OpenHandCursor));
  for (int i = 0; i < 10; ++i) v->wheelZoom({200, 150}, -1000);
  QSignalSpy panning(v.get(), &ZoomableViewport::panningChanged);
  const QPointF start = v->offset();
  v->gestureUpdate({200, 150}, 1.0, {-30, -20});
  v->gestureUpdate({170, 130}, 1.0, {-30, -20});
  EXPECT_EQ(v->offset(), start + QPointF(-60, -40));
  v->gestureEnd();
  ASSERT_EQ(panning.count(), 2);
  EXPECT_TRUE(panning.at(0).at(0).toBool());
  EXPECT_FALSE(panning.at(1).at(0).toBool());
  // Switching pan off during a pan ends it.
  v->gestureUpdate({200, 150}, 1.0, {5, 5});
  v->setPanEnabled(false);
  ASSERT_EQ(panning.count(), 4);
  EXPECT_FALSE(panning.at(3).at(0).toBool());
}

TEST_F(ViewportFixture, DragPanWithoutCursorReportsEveryMovingUpdateAndNoEnd) {
  make({400, 300}, {2000, 1500});
  v->wheelZoom({200, 150}, -1000);
  QSignalSpy panning(v.get(), &ZoomableViewport::panningChanged);
  v->gestureUpdate({200, 150}, 1.0, {3, 0});
  v->gestureUpdate({203, 150}, 1.0, {0, 0});  // no movement
  v->gestureUpdate({203, 150}, 1.0, {3, 0});
  v->gestureEnd();
  EXPECT_EQ(panning.count(), 2);
  for (const auto& call : panning) EXPECT_TRUE(call.at(0).toBool());
}

TEST_F(ViewportFixture, PanningSmallContentStopsAtEdgesAndLargeNeverShowsGap) {
  make({800, 600}, {400, 300});  // fit 2: fills exactly
  v->wheelZoom({400, 300}, 500);  // zoom out: now smaller than the viewport
  v->gestureUpdate({0, 0}, 1.0, {-5000, -5000});
  EXPECT_EQ(v->offset(), QPointF(0, 0));
  v->gestureUpdate({0, 0}, 1.0, {10000, 10000});
  EXPECT_NEAR(v->offset().x(), 800 - 400 * v->scale(), 1e-9);
  for (int i = 0; i < 5; ++i) v->wheelZoom({400, 300}, -3000);
  ASSERT_GT(400 * v->scale(), 800);
  v->gestureUpdate({0, 0}, 1.0, {10000, 10000});
  EXPECT_EQ(v->offset(), QPointF(0, 0));
}

TEST_F(ViewportFixture, ApplyPanDeltaEmitsAtOnceAndIsIgnoredWhenOffOrZero) {
  make({400, 300}, {2000, 1500}, false);
  for (int i = 0; i < 10; ++i) v->wheelZoom({200, 150}, -1000);
  flush();
  QSignalSpy transforms(v.get(), &ZoomableViewport::transformChanged);
  QSignalSpy scales(v.get(), &ZoomableViewport::scaleChanged);
  v->applyPanDelta({-10, 0});
  v->setPanEnabled(true);
  v->applyPanDelta({0, 0});
  flush();
  EXPECT_EQ(transforms.count(), 0);
  EXPECT_EQ(scales.count(), 0);
  v->applyPanDelta({-10, -5});
  EXPECT_EQ(transforms.count(), 1);  // without waiting for the frame
}

TEST_F(ViewportFixture, PinchGestureZoomsAboutFocalPointWithDampedFactor) {
  make({800, 800}, {4000, 3000});
  v->gestureUpdate({400, 400}, 2.0, {0, 0});
  EXPECT_NEAR(v->scale(), 0.2 * 1.2, 1e-12);
  v->pinchZoom({400, 400}, 0.5);
  EXPECT_NEAR(v->scale(), 0.2 * 1.2 * 0.9, 1e-12);
}

TEST(ImagePyramid, LevelsHalveWithBoxFilterAndPickByScale) {
  QImage img(1100, 600, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, ((x + y) % 2) ? 0xFFFFFFFF : 0xFF000000);
  ImagePyramid p(img);
  ASSERT_EQ(p.levelCount(), 3);  // 1100, 550, 275
  EXPECT_EQ(p.level(1).size(), QSize(550, 300));
  EXPECT_EQ(p.level(2).size(), QSize(275, 150));
  // A checkerboard averages to mid grey.
  EXPECT_NEAR(qRed(p.level(1).pixel(10, 10)), 128, 1);
  EXPECT_EQ(p.levelFor(1.0), 0);
  EXPECT_EQ(p.levelFor(0.5), 1);
  EXPECT_EQ(p.levelFor(0.3), 1);
  EXPECT_EQ(p.levelFor(0.01), 2);
}

}  // namespace zv
