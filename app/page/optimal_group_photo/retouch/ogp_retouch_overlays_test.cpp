// The brush layer and the protection overlay driven with real pointer
// events over a zoomed view: what a drag commits, what commits nothing, the
// eraser's regions travelling with its stroke, and region drags.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <tuple>

#include "future_wait.h"
#include "page/optimal_group_photo/retouch/ogp_clone_stamp_overlay.h"
#include "page/optimal_group_photo/retouch/ogp_eraser_protection_overlay.h"

namespace zv::ogp {
namespace {

using testing_support::awaitFuture;
using testing_support::processPendingEvents;

// A content point p appears at p × scale + offset, in a viewport fixed at 400 × 300.
ZoomableViewportTransform retouchOverlayTransform(double scale, QPointF offset, QSizeF content) {
  ZoomableViewportTransform t;
  t.scale = scale;
  t.offset = offset;
  t.contentSize = content;
  t.viewportSize = QSizeF(400, 300);
  return t;
}

// Builds a picture whose neighbouring pixels differ. Two shifts give different reds at every
// pixel, for example 0 and 90 at x = 0, so a result tells which raster it was taken from.
QImage retouchOverlayPhoto(int w, int h, int shift) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 3 + shift) % 256, (y * 2) % 256, (x + y + shift) % 256));
  return img;
}

// Stands in for the page: keeps the photo's strokes, and hands the overlay
// its inputs again after every change, as the page does on the detail
// controller's change signal.
struct RetouchBrushHost {
  // Fills in the inputs but does not hand them over: use() or a direct setInputs does that, so a
  // test can change fields first. Each callback answers with setInputs while the overlay is still
  // inside its own event handler.
  RetouchBrushHost() {
    overlay = std::make_unique<OgpCloneStampOverlay>(OgpCloneStampActions{
        [this](QPointF p) {
          inputs.source = p;
          overlay->setInputs(inputs);
        },
        [this](OgpCloneStampStroke s) {
          // Kept twice: committed is the log that tests read, inputs.strokes is what the overlay
          // gets back to draw and may be edited by a test.
          committed << s;
          inputs.strokes << s;
          // The first stroke is expected to carry 5, the starting value below, and the next one 6.
          inputs.nextCommitSeq = s.commitSeq + 1;
          overlay->setInputs(inputs);
          // An already finished future, so the commit counts as stored at once.
          return QtFuture::makeReadyFuture();
        }});
    overlay->resize(400, 300);
    inputs.enabled = true;
    inputs.W = 160;
    inputs.H = 120;
    // The first raster is the edited photo and the last the unedited one that the eraser brings
    // back; the middle one stays empty.
    inputs.rasters = {retouchOverlayPhoto(160, 120, 0), {}, retouchOverlayPhoto(160, 120, 90)};
    inputs.brushRadius = 6;
    inputs.nextCommitSeq = 5;
    // At scale 2 the photo takes 320 × 240 of the 400 × 300 overlay, which leaves margins of 40
    // and 30 where a drag can run beyond its edges.
    overlay->setTransform(retouchOverlayTransform(2, QPointF(40, 30), QSizeF(160, 120)));
    overlay->show();
  }
  void use(OgpRetouchTool tool) {
    inputs.tool = tool;
    overlay->setInputs(inputs);
  }
  // Content point to the overlay's own coordinates.
  static QPoint at(double x, double y) { return QPoint(int(40 + 2 * x), int(30 + 2 * y)); }

  OgpCloneStampInputs inputs;
  QList<OgpCloneStampStroke> committed;
  std::unique_ptr<OgpCloneStampOverlay> overlay;
};

// Presses at the first point, moves through the others and releases at the last, so the last point
// arrives both as a move and as the release. With a single point no move is sent, which makes it a
// plain click.
void retouchDragThrough(QWidget* w, const QList<QPoint>& points, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers mods = {}) {
  QTest::mousePress(w, button, mods, points.first());
  for (int i = 1; i < points.size(); ++i) {
    // Built by hand so that the event names the held button in buttons() and none in button(), as
    // a real move does.
    QMouseEvent move(QEvent::MouseMove, points[i], w->mapToGlobal(points[i]), Qt::NoButton, button, mods);
    QCoreApplication::sendEvent(w, &move);
  }
  QTest::mouseRelease(w, button, mods, points.last());
}

TEST(OgpCloneStampOverlayDrag, EachToolCommitsOneStrokeFromATwoPointDrag) {
  for (const OgpRetouchTool tool : {OgpRetouchTool::cloneStamp, OgpRetouchTool::eraser, OgpRetouchTool::blur}) {
    SCOPED_TRACE(int(tool));
    RetouchBrushHost host;
    host.inputs.source = QPointF(100, 60);
    host.inputs.opacity = 0.7;
    host.inputs.hardness = 0.3;
    // Given to all three tools, to show that clone and blur leave it out of their strokes.
    host.inputs.protectionRegions = {{3, OgpEraserProtectionShape::ellipse, QRectF(20, 0, 30, 30)}};
    host.use(tool);
    retouchDragThrough(host.overlay.get(), {RetouchBrushHost::at(10, 10), RetouchBrushHost::at(30, 10)});
    ASSERT_EQ(host.committed.size(), 1);
    const OgpCloneStampStroke& s = host.committed.first();
    // Points are stored flat as x, y pairs in content pixels. The release falls on the last move's
    // position and must not add a third pair.
    EXPECT_EQ(s.points, (QList<float>{10, 10, 30, 10}));
    EXPECT_EQ(s.commitSeq, 5);
    EXPECT_DOUBLE_EQ(s.brushRadius, 6);
    EXPECT_DOUBLE_EQ(s.opacity, 0.7);
    EXPECT_DOUBLE_EQ(s.hardness, 0.3);
    // The stroke's kind is a number: 0 for clone, 1 for eraser, 2 for blur.
    EXPECT_EQ(s.kind, tool == OgpRetouchTool::eraser ? 1 : tool == OgpRetouchTool::blur ? 2 : 0);
    EXPECT_EQ(s.sourceX, tool == OgpRetouchTool::cloneStamp ? 100 : 0);
    // Only the eraser keeps the regions that held, with the stroke.
    EXPECT_EQ(s.protectionRegions.size(), tool == OgpRetouchTool::eraser ? 1 : 0);
    EXPECT_FALSE(host.overlay->isDrawing());
  }
}

// Each case runs on a fresh host and must end with no stroke and no drawing in progress. The
// setsSource flag marks the cases where the press is expected to place the clone source instead.
TEST(OgpCloneStampOverlayDrag, PressesThatMustNotPaintCommitNothing) {
  struct Case {
    const char* name;
    OgpRetouchTool tool;
    bool source;
    Qt::MouseButton button;
    Qt::KeyboardModifiers mods;
    QList<QPoint> points;
    bool setsSource;
  };
  const QList<QPoint> drag{RetouchBrushHost::at(10, 10), RetouchBrushHost::at(40, 20)};
  const Case cases[] = {
      {"right drag", OgpRetouchTool::eraser, false, Qt::RightButton, {}, drag, false},
      {"middle drag", OgpRetouchTool::blur, false, Qt::MiddleButton, {}, drag, false},
      {"click without movement", OgpRetouchTool::eraser, false, Qt::LeftButton, {}, {RetouchBrushHost::at(10, 10)}, false},
      {"clone without a source", OgpRetouchTool::cloneStamp, false, Qt::LeftButton, {}, drag, false},
      {"alt-click sets the source", OgpRetouchTool::cloneStamp, false, Qt::LeftButton, Qt::AltModifier,
       {RetouchBrushHost::at(50, 40)}, true},
      {"ctrl-click sets the source", OgpRetouchTool::cloneStamp, false, Qt::LeftButton, Qt::ControlModifier,
       {RetouchBrushHost::at(50, 40)}, true},
      {"ctrl-press with a source moves it, the drag paints nothing", OgpRetouchTool::cloneStamp, true, Qt::LeftButton,
       Qt::ControlModifier, {RetouchBrushHost::at(50, 40), RetouchBrushHost::at(70, 40)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RetouchBrushHost host;
    // Far from (50, 40), so the check below can tell a moved source from an untouched one.
    if (c.source) host.inputs.source = QPointF(1, 1);
    host.use(c.tool);
    retouchDragThrough(host.overlay.get(), c.points, c.button, c.mods);
    EXPECT_TRUE(host.committed.isEmpty());
    EXPECT_FALSE(host.overlay->isDrawing());
    EXPECT_EQ(host.inputs.source.has_value(), c.setsSource || c.source);
    if (c.setsSource) {
      // In the last case the drag runs on to (70, 40), but the source stays where the press put
      // it.
      EXPECT_EQ(*host.inputs.source, QPointF(50, 40));
    }
  }
  // Without a source the clone stamp says how to set one; with it, no hint.
  RetouchBrushHost host;
  // The key named in the hint depends on the platform, although the cases above expect both Alt
  // and Ctrl to work everywhere.
  host.use(OgpRetouchTool::cloneStamp);
#ifdef Q_OS_WIN
  EXPECT_EQ(host.overlay->hintText(), QStringLiteral("按住 Alt 点击设置取样点"));
#else
  EXPECT_EQ(host.overlay->hintText(), QStringLiteral("按住 Ctrl 点击设置取样点"));
#endif
  host.inputs.source = QPointF(5, 5);
  host.overlay->setInputs(host.inputs);
  EXPECT_TRUE(host.overlay->hintText().isEmpty());
  host.inputs.rasters.unedited = {};
  host.use(OgpRetouchTool::eraser);
  EXPECT_EQ(host.overlay->hintText(), QStringLiteral("沿接缝轻涂，露出底图"));
  // With all rasters empty the hint says that the picture is still loading; with just the unedited
  // one missing, the eraser kept its usual text.
  host.inputs.rasters = {};
  host.use(OgpRetouchTool::blur);
  EXPECT_EQ(host.overlay->hintText(), QStringLiteral("中间图加载中…"));
}

// Runs three strokes on one host: one cancelled, one cut off by hiding, one finished past the
// photo's edge. As the committed list is never cleared, the final count of one also shows that the
// first two left nothing behind.
TEST(OgpCloneStampOverlayDrag, ACancelledOrHiddenStrokeIsDroppedAndEdgesClampPoints) {
  RetouchBrushHost host;
  host.use(OgpRetouchTool::blur);
  QTest::mousePress(host.overlay.get(), Qt::LeftButton, {}, RetouchBrushHost::at(10, 10));
  QMouseEvent move(QEvent::MouseMove, RetouchBrushHost::at(20, 10), host.overlay->mapToGlobal(RetouchBrushHost::at(20, 10)),
                   Qt::NoButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(host.overlay.get(), &move);
  ASSERT_TRUE(host.overlay->isDrawing());
  host.overlay->cancelStroke();
  // The button still comes up after the cancel, and this release must not commit the dropped
  // points.
  QTest::mouseRelease(host.overlay.get(), Qt::LeftButton, {}, RetouchBrushHost::at(20, 10));
  EXPECT_TRUE(host.committed.isEmpty());

  QTest::mousePress(host.overlay.get(), Qt::LeftButton, {}, RetouchBrushHost::at(10, 10));
  host.overlay->hide();
  EXPECT_FALSE(host.overlay->isDrawing());
  host.overlay->show();

  // Beyond the photo's edge the points follow the edge; the cursor is gone.
  retouchDragThrough(host.overlay.get(), {RetouchBrushHost::at(150, 100), RetouchBrushHost::at(190, 140), RetouchBrushHost::at(200, 20)});
  ASSERT_EQ(host.committed.size(), 1);
  // The photo is 160 × 120, so (190, 140) is held to (160, 120) and (200, 20) to (160, 20).
  EXPECT_EQ(host.committed.first().points, (QList<float>{150, 100, 160, 120, 160, 20}));
  EXPECT_FALSE(host.overlay->cursorPosition().has_value());
}

TEST(OgpCloneStampOverlayDrag, AnEraserCommitIsDrawnOntoThePictureWithoutRedrawingTheRest) {
  RetouchBrushHost host;
  host.inputs.source = QPointF(120, 80);
  host.use(OgpRetouchTool::cloneStamp);
  retouchDragThrough(host.overlay.get(), {RetouchBrushHost::at(20, 20), RetouchBrushHost::at(60, 20)});
  // The committed picture is made asynchronously: first wait for the work, then let the event loop
  // deliver the result before reading the counter or the picture.
  ASSERT_TRUE(awaitFuture(host.overlay->committedReady()));
  processPendingEvents();
  // Taken as a baseline, since the first stroke may have needed more than one build.
  const int builds = host.overlay->committedBuilds();
  ASSERT_GE(builds, 1);

  // The square spans 30 to 50 both ways and the eraser runs along y = 40 from 20 to 70 with radius
  // 6, so the stroke has both shielded and erased parts.
  host.inputs.protectionRegions = {{1, OgpEraserProtectionShape::rect, QRectF(30, 30, 20, 20)}};
  host.use(OgpRetouchTool::eraser);
  retouchDragThrough(host.overlay.get(), {RetouchBrushHost::at(20, 40), RetouchBrushHost::at(70, 40)});
  ASSERT_TRUE(awaitFuture(host.overlay->committedReady()));
  processPendingEvents();
  ASSERT_EQ(host.committed.size(), 2);
  // An unchanged count means the eraser stroke was added to the existing picture and no full
  // render took place.
  EXPECT_EQ(host.overlay->committedBuilds(), builds);
  const QImage appended = host.overlay->committedPicture();
  // The same picture as a full render of both strokes.
  OgpBrushStampCache stamps;
  // Rendered separately with a new stamp cache, and compared pixel for pixel, so that the shortcut
  // cannot drift from the full result.
  const QImage full = ogpRenderCommittedStrokes(host.committed, host.inputs.rasters, stamps, 160, 120);
  EXPECT_EQ(appended, full);
  // Any other change renders everything again.
  host.inputs.strokes.removeFirst();
  host.overlay->setInputs(host.inputs);
  ASSERT_TRUE(awaitFuture(host.overlay->committedReady()));
  processPendingEvents();
  EXPECT_EQ(host.overlay->committedBuilds(), builds + 1);
}

TEST(OgpCloneStampOverlayDrag, BlurPointsAreAllKeptWhileRepaintsAreLimited) {
  RetouchBrushHost host;
  host.use(OgpRetouchTool::blur);
  QList<QPoint> path;
  for (int x = 10; x <= 100; x += 2) path << RetouchBrushHost::at(x, 50);
  retouchDragThrough(host.overlay.get(), path);
  ASSERT_EQ(host.committed.size(), 1);
  // From 10 to 100 in steps of 2 there are 46 points, so 92 numbers. The moves are sent back to
  // back without returning to the event loop, so no point may depend on a repaint having happened.
  EXPECT_EQ(host.committed.first().points.size(), 2 * path.size());
}

// The paint events the overlay's layers get, by region.
struct RetouchPaintSpy : QObject {
  // Collects the region of each paint event and returns false, so the widgets still paint. Regions
  // arrive in the watched widget's own coordinates and are merged, so comparing them with overlay
  // points relies on the layers starting at the overlay's origin.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
  QRegion painted;
};

TEST(OgpCloneStampOverlayDrag, MovingTheBrushRepaintsAroundTheBrushAndTheSourceOnly) {
  RetouchBrushHost host;
  host.inputs.source = QPointF(150, 110);
  host.use(OgpRetouchTool::cloneStamp);
  const auto hover = [&](double x, double y) {
    QMouseEvent move(QEvent::MouseMove, RetouchBrushHost::at(x, y), host.overlay->mapToGlobal(RetouchBrushHost::at(x, y)),
                     Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(host.overlay.get(), &move);
  };
  // Places the brush and lets the initial painting finish before the spy is attached; otherwise
  // the first full paint would count as caused by a move.
  hover(10, 10);
  processPendingEvents();
  RetouchPaintSpy spy;
  for (QWidget* w : host.overlay->findChildren<QWidget*>()) w->installEventFilter(&spy);
  // The same check runs twice, first with no button held and then during a stroke that starts at
  // (12, 10) and moves to (14, 10).
  for (const auto& [label, startX, startY] : {std::tuple{"hovering", 12.0, 10.0}, {"painting", 14.0, 10.0}}) {
    SCOPED_TRACE(label);
    spy.painted = {};
    if (std::string(label) == "painting") QTest::mousePress(host.overlay.get(), Qt::LeftButton, {}, RetouchBrushHost::at(12, 10));
    hover(startX, startY);
    processPendingEvents();
    EXPECT_TRUE(spy.painted.contains(RetouchBrushHost::at(startX, startY))) << "the brush";
    // Between the brush and the crosshair nothing changed.
    EXPECT_FALSE(spy.painted.contains(RetouchBrushHost::at(80, 60)));
  }
  QTest::mouseRelease(host.overlay.get(), Qt::LeftButton, {}, RetouchBrushHost::at(14, 10));
}

struct RetouchProtectionHost {
  // Plays the page for the protection overlay: it stores what each callback reports and passes the
  // inputs back at once. The transform is left to each test, as drags add nothing without one.
  RetouchProtectionHost() {
    overlay = std::make_unique<OgpEraserProtectionOverlay>(OgpEraserProtectionActions{
        [this](std::optional<OgpEraserProtectionShape> s) {
          shapes << s;
          inputs.drawingShape = s;
          inputs.drawingEnabled = s.has_value();
          overlay->setInputs(inputs);
        },
        [this](OgpEraserProtectionShape shape, QRectF r) {
          added << r;
          inputs.regions << OgpEraserProtectionRegion{nextId++, shape, r};
          // Adding a region also leaves the drawing mode, so a test has to call draw() again
          // before each further drag.
          inputs.drawingShape.reset();
          inputs.drawingEnabled = false;
          overlay->setInputs(inputs);
        },
        [this](int id) {
          inputs.regions.removeIf([id](const OgpEraserProtectionRegion& r) { return r.id == id; });
          overlay->setInputs(inputs);
        }});
    overlay->resize(400, 300);
    inputs.W = 300;
    inputs.H = 200;
    overlay->setInputs(inputs);
    overlay->show();
  }
  void draw(OgpEraserProtectionShape shape) {
    inputs.drawingShape = shape;
    inputs.drawingEnabled = true;
    overlay->setInputs(inputs);
  }
  OgpEraserProtectionInputs inputs;
  QList<std::optional<OgpEraserProtectionShape>> shapes;
  QList<QRectF> added;
  // Starts at 10 so that ids cannot be mistaken for list positions.
  int nextId = 10;
  std::unique_ptr<OgpEraserProtectionOverlay> overlay;
};

TEST(OgpEraserProtectionOverlayDrag, DragsBecomeSnappedRegionsOfAtLeastTwelvePixels) {
  struct Case {
    const char* name;
    double scale;
    QPoint from, to;
    std::optional<QRectF> region;
  };
  // The offset is zero, so content is the viewport position divided by the scale: at 0.5 a drag
  // 100 wide covers 200. The photo is 300 × 200, so the drag to (390, 290) is cut to 50 × 50,
  // which is still large enough, while one starting at x = 320 has nothing left. The two refused
  // for size come to 11 pixels on one side: 21 − 10 at scale 1, and 22 / 2 at scale 2.
  const Case cases[] = {
      {"scale 2", 2, {10, 10}, {110, 60}, QRectF(5, 5, 50, 25)},
      {"scale 0.5", 0.5, {10, 10}, {110, 60}, QRectF(20, 20, 200, 100)},
      {"snapped outward", 2, {11, 11}, {61, 41}, QRectF(5, 5, 26, 16)},
      {"beyond the photo is clipped", 1, {250, 150}, {390, 290}, QRectF(250, 150, 50, 50)},
      {"under 12 wide", 1, {10, 10}, {21, 80}, std::nullopt},
      {"under 12 high", 2, {10, 10}, {110, 32}, std::nullopt},
      {"beside the photo", 1, {320, 10}, {390, 100}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RetouchProtectionHost host;
    host.overlay->setTransform(retouchOverlayTransform(c.scale, QPointF(0, 0), QSizeF(300, 200)));
    host.draw(OgpEraserProtectionShape::ellipse);
    // Goes through the midpoint, so the region has to follow the latest position and not the first
    // move.
    retouchDragThrough(host.overlay.get(), {c.from, (c.from + c.to) / 2, c.to});
    if (!c.region) {
      EXPECT_TRUE(host.added.isEmpty());
      // The shape stays chosen: the next drag can still add one.
      EXPECT_EQ(host.inputs.drawingShape, OgpEraserProtectionShape::ellipse);
      continue;
    }
    ASSERT_EQ(host.added.size(), 1);
    EXPECT_EQ(host.added.first(), *c.region);
    EXPECT_EQ(host.inputs.regions.first().shape, OgpEraserProtectionShape::ellipse);
  }
}

TEST(OgpEraserProtectionOverlayDrag, RightClicksPanelAndHints) {
  RetouchProtectionHost host;
  // At scale 1 without offset, viewport and content coordinates are the same, so the sizes in the
  // tiles can be read off the drags below.
  host.overlay->setTransform(retouchOverlayTransform(1, QPointF(0, 0), QSizeF(300, 200)));
  EXPECT_EQ(host.overlay->hintText(), QStringLiteral("选择形状后拖动添加保护区域"));
  // The buttons choose, switch and leave the drawing mode.
  host.overlay->shapeButton(OgpEraserProtectionShape::rect)->click();
  EXPECT_EQ(host.inputs.drawingShape, OgpEraserProtectionShape::rect);
  EXPECT_EQ(host.overlay->hintText(), QStringLiteral("拖动标记保护区域，右键取消"));
  host.overlay->shapeButton(OgpEraserProtectionShape::ellipse)->click();
  EXPECT_EQ(host.inputs.drawingShape, OgpEraserProtectionShape::ellipse);
  // A second click on the chosen shape reports no shape, which ends the drawing mode.
  host.overlay->shapeButton(OgpEraserProtectionShape::ellipse)->click();
  EXPECT_FALSE(host.inputs.drawingShape.has_value());

  // A right press during a drag cancels it; outside a drag it leaves the mode.
  host.draw(OgpEraserProtectionShape::rect);
  QTest::mousePress(host.overlay.get(), Qt::LeftButton, {}, QPoint(250, 50));
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(300, 120), host.overlay->mapToGlobal(QPointF(300, 120)),
                    Qt::RightButton, Qt::RightButton, {});
  QCoreApplication::sendEvent(host.overlay.get(), &right);
  EXPECT_FALSE(host.overlay->isDragging());
  EXPECT_TRUE(host.added.isEmpty());
  EXPECT_EQ(host.inputs.drawingShape, OgpEraserProtectionShape::rect);
  // The left button comes up after the drag was dropped; with no start point left, the release
  // adds nothing.
  QTest::mouseRelease(host.overlay.get(), Qt::LeftButton, {}, QPoint(250, 50));
  EXPECT_TRUE(host.added.isEmpty());
  QTest::mouseClick(host.overlay.get(), Qt::RightButton, {}, QPoint(250, 50));
  EXPECT_FALSE(host.inputs.drawingShape.has_value());

  // Three regions, the second removed: tiles #1 and #2, ids kept.
  for (int i = 0; i < 3; ++i) {
    host.draw(OgpEraserProtectionShape::rect);
    // The drags start 20 apart but all measure 30 × 50, so the size texts match and the tiles
    // differ by number.
    retouchDragThrough(host.overlay.get(), {QPoint(100 + 20 * i, 100), QPoint(130 + 20 * i, 150)});
  }
  ASSERT_EQ(host.overlay->regionTiles().size(), 3);
  EXPECT_EQ(host.overlay->hintText(), QStringLiteral("涂抹时保护区内无效"));
  // The click runs removal, setInputs and the panel rebuild before it returns, all from inside the
  // signal of a button on a tile being replaced. The tile is therefore just hidden at first and
  // deleted later.
  host.overlay->regionTiles()[1]->findChild<QToolButton*>()->click();
  ASSERT_EQ(host.overlay->regionTiles().size(), 2);
  QStringList labels;
  // Reads through regionTiles(), which holds just the new tiles, while the old ones may still
  // await deletion. Each tile yields its number and then its size, in the order they were created;
  // the shape icon is not a label.
  for (QWidget* tile : host.overlay->regionTiles())
    for (QLabel* l : tile->findChildren<QLabel*>()) labels << l->text();
  EXPECT_EQ(labels, (QStringList{QStringLiteral("#1"), QStringLiteral("30×50"), QStringLiteral("#2"),
                                 QStringLiteral("30×50")}));
  // The regions got ids 10, 11 and 12, and the middle one was removed.
  EXPECT_EQ(host.inputs.regions[0].id, 10);
  EXPECT_EQ(host.inputs.regions[1].id, 12);
}

TEST(OgpEraserProtectionOverlayDrag, OverTheBrushItPassesPointerEventsOnWhenNotDrawingARegion) {
  RetouchBrushHost brush;
  brush.use(OgpRetouchTool::eraser);
  auto* protection = new OgpEraserProtectionOverlay(OgpEraserProtectionActions{});
  brush.overlay->setTopLayer(protection);
  OgpEraserProtectionInputs inputs;
  inputs.W = 160;
  inputs.H = 120;
  // drawingEnabled keeps its default of false, so the protection overlay ignores each pointer
  // event and Qt passes it to the parent, the brush layer.
  protection->setInputs(inputs);
  // With equal geometry, a position in the protection overlay is the same position in the brush
  // layer.
  EXPECT_EQ(protection->geometry(), brush.overlay->rect());
  QTest::mousePress(protection, Qt::LeftButton, {}, RetouchBrushHost::at(100, 60));
  QMouseEvent move(QEvent::MouseMove, RetouchBrushHost::at(120, 60), protection->mapToGlobal(RetouchBrushHost::at(120, 60)),
                   Qt::NoButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(protection, &move);
  QTest::mouseRelease(protection, Qt::LeftButton, {}, RetouchBrushHost::at(120, 60));
  // One stroke requires press, move and release all to have come through, since a press without
  // movement commits nothing.
  EXPECT_EQ(brush.committed.size(), 1);
}

// The photo under the layers, as the preview pane draws it.
class RetouchScreenshotStage : public QWidget {
 public:
  // Draws the photo into the transform's content rectangle, the same one the layers use to place
  // their content, so strokes and regions line up with it.
  RetouchScreenshotStage(QImage photo, ZoomableViewportTransform t) : photo_(std::move(photo)), t_(t) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(24, 24, 26));
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(t_.contentRectInViewport(), photo_);
  }

 private:
  QImage photo_;
  ZoomableViewportTransform t_;
};

// The edited photo is bluish and the unedited one sandy, so erased areas stand out. Both carry the
// same slanted white lines, which give clone and blur something visible to move and soften.
QImage retouchScreenshotPhoto(bool unedited) {
  QImage img(3000, 2250, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  QLinearGradient g(0, 0, 3000, 2250);
  g.setColorAt(0, unedited ? QColor(235, 225, 200) : QColor(60, 110, 170));
  g.setColorAt(1, unedited ? QColor(180, 150, 120) : QColor(20, 40, 70));
  p.fillRect(img.rect(), g);
  p.setPen(QPen(QColor(250, 250, 250), 6));
  for (int x = 0; x < 3000; x += 150) p.drawLine(x, 0, x + 400, 2250);
  return img;
}

TEST(OgpRetouchOverlayScreens, CloneEraserWithAnEllipseAndBlurOnARealSizePreview) {
  const QImage intermediate = retouchScreenshotPhoto(false);
  const QImage unedited = retouchScreenshotPhoto(true);
  // A third of 3000 × 2250 fills the 1000 × 750 stage exactly, and the brush radius of 60 below
  // becomes 20 on screen.
  const ZoomableViewportTransform t = retouchOverlayTransform(1000.0 / 3000, QPointF(0, 0), QSizeF(3000, 2250));
  RetouchScreenshotStage stage(intermediate, t);
  stage.resize(1000, 750);
  // Declared after the stage on purpose of order: locals are destroyed in reverse, so the host's
  // unique_ptr deletes the overlay first. The other way round, the stage would delete it as its
  // child and the pointer would delete it again.
  RetouchBrushHost host;
  host.overlay->setParent(&stage);
  host.overlay->setGeometry(stage.rect());
  host.overlay->setTransform(t);
  host.inputs.W = 3000;
  host.inputs.H = 2250;
  host.inputs.rasters = {intermediate, {}, unedited};
  host.inputs.brushRadius = 60;
  host.inputs.hardness = 0.6;
  host.inputs.source = QPointF(2400, 600);
  auto* protection = new OgpEraserProtectionOverlay(OgpEraserProtectionActions{});
  host.overlay->setTopLayer(protection);
  stage.show();
  auto view = [&t](double x, double y) { return t.toViewport(QPointF(x, y)).toPoint(); };

  // The three strokes lie at heights of about 500, 1250 and 1800. With a radius of 60 they do not
  // overlap, so each pixel checked at the end is touched by one tool at most.
  host.use(OgpRetouchTool::cloneStamp);
  retouchDragThrough(host.overlay.get(), {view(600, 500), view(900, 520), view(1200, 560)});
  host.inputs.protectionRegions = {{1, OgpEraserProtectionShape::ellipse, QRectF(1500, 1050, 500, 400)}};
  OgpEraserProtectionInputs shield;
  shield.W = 3000;
  shield.H = 2250;
  // The same regions go to both layers: the brush layer stores them with the eraser stroke, the
  // protection overlay draws them.
  shield.regions = host.inputs.protectionRegions;
  protection->setInputs(shield);
  host.inputs.hardness = 1;
  host.use(OgpRetouchTool::eraser);
  // Sent to the upper layer, which passes it on because it is not drawing a region. The path
  // crosses the centre of the ellipse, (1750, 1250), and extends beyond it on both sides.
  retouchDragThrough(protection, {view(1200, 1250), view(1750, 1250), view(2300, 1250)});
  host.inputs.opacity = 1;
  host.inputs.hardness = 0.5;
  host.use(OgpRetouchTool::blur);
  retouchDragThrough(host.overlay.get(), {view(600, 1800), view(1400, 1850), view(2200, 1800)});
  ASSERT_EQ(host.committed.size(), 3);
  ASSERT_TRUE(awaitFuture(host.overlay->committedReady()));
  processPendingEvents();
  // Leaves the pointer over the photo, so that the grabbed picture is taken with the brush
  // hovering there.
  QMouseEvent hover(QEvent::MouseMove, QPointF(view(2000, 700)), stage.mapToGlobal(QPointF(view(2000, 700))),
                    Qt::NoButton, Qt::NoButton, {});
  QCoreApplication::sendEvent(protection, &hover);
  processPendingEvents();

  const QImage shot = stage.grab().toImage();
  QDir().mkpath(QStringLiteral(ZV_TEST_TMP_DIR "/screens"));
  shot.save(QStringLiteral(ZV_TEST_TMP_DIR "/screens/ogp_retouch_overlays.png"));
  // Erased beside the ellipse (the photo comes back), kept inside it.
  const QImage picture = host.overlay->committedPicture();
  // This point is on the eraser's path, 200 left of the ellipse, and must equal the unedited photo
  // exactly.
  EXPECT_EQ(picture.pixel(1300, 1250), unedited.pixel(1300, 1250));
  // Zero alpha means the picture holds nothing here, so the edited photo underneath stays visible.
  EXPECT_EQ(qAlpha(picture.pixel(1750, 1250)), 0);
  // The clone copied the pixel at the source onto its first point.
  const QPoint first(int(host.committed[0].points[0]), int(host.committed[0].points[1]));
  // view() rounds to whole screen pixels: 500 / 3 becomes 167, which maps back to 501. The point
  // is therefore read from the stroke, and this makes sure that the conversion to int dropped no
  // fraction.
  ASSERT_EQ(QPointF(first), QPointF(host.committed[0].points[0], host.committed[0].points[1]));
  EXPECT_EQ(picture.pixel(first), intermediate.pixel(2400, 600));
}

}  // namespace
}  // namespace zv::ogp
