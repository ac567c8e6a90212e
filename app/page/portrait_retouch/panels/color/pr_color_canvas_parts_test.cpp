// The colour panel's canvas parts in a stand-in panel: curve gestures,
// grading wheels, disabled behaviour and the histogram strip, with pictures.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "constants/theme.h"
#include "page/component/slider/custom_slider.h"
#include "page/portrait_retouch/panels/color/painters/pr_color_wheel_painter.h"
#include "page/portrait_retouch/panels/color/pr_color_grading_section.h"
#include "page/portrait_retouch/panels/color/pr_color_panel_parts.h"
#include "page/portrait_retouch/panels/color/pr_curve_canvas.h"
#include "page/portrait_retouch/panels/color/pr_curve_editing.h"
#include "page/portrait_retouch/panels/color/pr_curve_section.h"
#include "widget_probe.h"

namespace zv {
namespace {

using Pts = std::vector<double>;

// The panel frame as the sections see it: records every change operation.
class FakeColorEdits : public PrColorPanelEdits {
 public:
  // The last finished state. Only a commit or an immediate change replaces it, so tests read it to
  // see what outlived a gesture.
  PrAdjustState committed;
  // The uncommitted state of a drag in progress. It holds a complete state, not a difference, and
  // is empty between gestures.
  std::optional<PrAdjustState> pending;
  bool isDisabled = false;
  PrColorPanelViewState viewState;
  int previews = 0;
  // Counts finished operations, including a commit that found nothing pending. It can therefore
  // run ahead of the size of changes.
  int dragEnds = 0;
  int immediates = 0;
  std::vector<PrAdjustState> changes;  // what the page received
  // Borrowed pointers that redraw() refreshes. A section has to be added here after it is built,
  // or state changes will not reach it.
  std::vector<PrColorSectionBody*> sections;

  // A pending preview hides the committed state, so a section that redraws in the middle of a drag
  // shows the dragged values. The reference is valid only until the next change operation.
  const PrAdjustState& effective() const override { return pending ? *pending : committed; }
  bool disabled() const override { return isDisabled; }
  PrColorPanelViewState& view() override { return viewState; }
  // Each preview replaces the whole pending state and leaves committed alone. Sections are
  // refreshed synchronously, so this call re-enters the section whose gesture is still running.
  void previewSliderChange(const PrAdjustState& state) override {
    ++previews;
    pending = state;
    redraw();
  }
  // Ends a drag. With a pending state, that state becomes committed and is recorded once, however
  // many previews came before it; with none, only the end of the drag is counted.
  void commitPendingSliderChange() override {
    if (pending) {
      committed = *pending;
      pending.reset();
      changes.push_back(committed);
    }
    ++dragEnds;
    redraw();
  }
  // One-step edits such as a double-click reset skip the preview stage. A pending preview is
  // dropped rather than merged, and the change counts as a finished drag too.
  void applyImmediateChange(const PrAdjustState& state) override {
    ++immediates;
    pending.reset();
    committed = state;
    changes.push_back(state);
    ++dragEnds;
    redraw();
  }
  void redraw() override {
    for (PrColorSectionBody* s : sections) s->refresh();
  }
};

// The page's 280-wide column in the dark style.
QVBoxLayout* darkColumn(QWidget& column) {
  column.setFixedWidth(280);
  QPalette dark = column.palette();
  dark.setColor(QPalette::Window, theme::kWindowBackground);
  column.setPalette(dark);
  column.setAutoFillBackground(true);
  return new QVBoxLayout(&column);
}

// The column with a section body inset as the panel insets it.
struct Host {
  // Declared before the column because members are destroyed in reverse order: the column deletes
  // the section while the edits it refers to still exist.
  FakeColorEdits edits;
  QWidget column;
  PrColorSectionBody* body = nullptr;

  explicit Host(const std::function<PrColorSectionBody*(PrColorPanelEdits&, QWidget*)>& build,
                PrAdjustState state = {}) {
    // The state has to be in place before build() runs, since a section may read it while it is
    // being constructed.
    edits.committed = std::move(state);
    auto* layout = darkColumn(column);
    layout->setContentsMargins(15, 10, 15, 30);
    body = build(edits, &column);
    layout->addWidget(body);
    // Registered before the first show, so redraws from here on reach the section.
    edits.sections.push_back(body);
    column.show();
    settle();
  }
  // Lets the layout come to rest: pending events first, then the column is fitted to its contents,
  // then the events caused by that resize. Call it after a change that shows, hides or resizes
  // parts and before reading sizes.
  void settle() {
    for (int k = 0; k < 3; ++k) QApplication::processEvents();
    column.adjustSize();
    QApplication::processEvents();
  }
};

// sendEvent delivers synchronously, so a test can check the counters right after the call. Note
// the two button arguments: the one that caused the event, and those held down afterwards. A move
// therefore has no causing button, and a release has none held.
void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Press, a first move of 3 pixels that starts the drag there, then moves in
// steps to `to`, and release.
void drag(QWidget* w, QPointF from, QPointF to, int steps = 5) {
  mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  const QLineF line(from, to);
  // Divides by the length of the path, so from and to must differ. On a path of 60 pixels the
  // first move lands at 3/60 = 0.05 of the way.
  mouse(w, QEvent::MouseMove, line.pointAt(3 / line.length()), Qt::NoButton, Qt::LeftButton);
  for (int k = 1; k <= steps; ++k)
    mouse(w, QEvent::MouseMove, from + (to - from) * (double(k) / steps), Qt::NoButton, Qt::LeftButton);
  mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Sends the full sequence Qt produces for a double click, in which the second press arrives as a
// DblClick event. The widget also sees an ordinary press and release first, and these must not
// count as an edit of their own.
void doubleClick(QWidget* w, QPointF pos) {
  mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
  mouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
  mouse(w, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
  mouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

void rightClick(QWidget* w, QPointF pos) {
  mouse(w, QEvent::MouseButtonPress, pos, Qt::RightButton, Qt::RightButton);
  mouse(w, QEvent::MouseButtonRelease, pos, Qt::RightButton, Qt::NoButton);
}

PrColorSectionBody* curveSection(PrColorPanelEdits& e, QWidget* p) { return buildPrCurveSection(e, p); }
PrColorSectionBody* gradingSection(PrColorPanelEdits& e, QWidget* p) { return buildPrColorGradingSection(e, p); }

// An unchecked cast: the host must have been built with curveSection. The same holds for gradingOf
// and gradingSection.
PrCurveSection* curveOf(Host& h) { return static_cast<PrCurveSection*>(h.body); }
PrColorGradingSection* gradingOf(Host& h) { return static_cast<PrColorGradingSection*>(h.body); }

// Canvas position of a normalised curve point.
QPointF at(const Host& h, double x, double y) {
  // Uses the side that the section stored in the view state, so the host must be laid out first.
  // Aiming through the canvas's own geometry keeps the tests independent of its pixel size.
  return PrCurveGeometry{h.edits.viewState.curveCanvasSize}.toScreen(x, y);
}

// Each channel is the sum of two bell curves, so the three outlines differ and overlap. Red at bin
// 60, for example, is 4000 from the narrow bump plus about 716 from the tail of the wide one.
PrHistogramData sampleHistogram() {
  PrHistogramData d;
  for (int b = 0; b < 256; ++b) {
    const auto bump = [b](double mu, double sigma, double height) {
      return height * std::exp(-(b - mu) * (b - mu) / (2 * sigma * sigma));
    };
    d.red[b] = qint64(bump(150, 40, 9000) + bump(60, 18, 4000));
    d.green[b] = qint64(bump(120, 45, 8000) + bump(200, 20, 3000));
    d.blue[b] = qint64(bump(90, 35, 8500) + bump(230, 12, 2500));
  }
  return d;
}

// Shows what a painter draws.
class PainterBox : public QWidget {
 public:
  explicit PainterBox(std::function<void(QPainter&, QSizeF)> paint) : paint_(std::move(paint)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paint_(p, size());
  }

 private:
  std::function<void(QPainter&, QSizeF)> paint_;
};

// Gives the pictures of these tests a common folder and prefix: "curve_rgb" becomes
// "portrait_retouch/color_parts_curve_rgb".
QString shot(const QString& name) { return QStringLiteral("portrait_retouch/color_parts_") + name; }

TEST(PrCurveSection, DragOnTheIdentityCurveAddsAPointAndCommitsOnce) {
  Host h(curveSection);
  h.edits.viewState.curveChannel = 1;
  // Writing to the view state notifies nobody; the redraw makes the section switch its canvas to
  // the channel.
  h.edits.redraw();
  // The section publishes this side during layout, and gestures and geometry depend on it. It must
  // equal the real canvas width, or positions would map to the wrong curve points.
  const double side = h.edits.viewState.curveCanvasSize;
  ASSERT_EQ(side, curveOf(h)->canvas()->width());
  ASSERT_EQ(curveOf(h)->canvas()->height(), curveOf(h)->canvas()->width());
  ASSERT_GT(side, 200);
  PrCurveCanvas* canvas = curveOf(h)->canvas();

  const QPointF from(side / 2, side / 2), to(side * 0.6, side * 0.4);
  mouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  mouse(canvas, QEvent::MouseMove, from + QPointF(1, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(h.edits.previews, 0) << "within the slop nothing happens";
  // Four pixels from the press is past the slop. The same move starts the drag, inserts the point
  // and sends the first preview.
  mouse(canvas, QEvent::MouseMove, from + QPointF(4, 0), Qt::NoButton, Qt::LeftButton);
  ASSERT_EQ(h.edits.previews, 1);
  // Points are ordered by x, so one added between the ends (0,0) and (1,1) gets index 1.
  EXPECT_EQ(h.edits.viewState.dragPointIndex, 1);
  // The list is flat, with x and y alternating: six numbers are three points.
  EXPECT_EQ(prCurvePoints(h.edits.effective(), 1).size(), 6u);
  // The RGB channel's dot shows at once, before anything is committed.
  const QImage selector = curveOf(h)->selector()->grab().toImage();
  // The dot is sampled five pixels below the last row of the button. These widget coordinates
  // match image pixels only at a device pixel ratio of 1.
  const QRect rgb = PrCurveChannelSelector::buttonRect(1);
  EXPECT_EQ(selector.pixelColor(rgb.center().x(), rgb.bottom() + 5), QColor(Qt::white));
  EXPECT_TRUE(h.edits.changes.empty());

  mouse(canvas, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  // The release commits the pending state. The two previews before it leave a single entry in
  // changes.
  mouse(canvas, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(h.edits.changes.size(), 1u);
  EXPECT_EQ(h.edits.dragEnds, 1);
  EXPECT_FALSE(h.edits.viewState.dragPointIndex);
  const Pts& pts = prCurvePoints(h.edits.committed, 1);
  ASSERT_EQ(pts.size(), 6u);
  const QPointF norm = PrCurveGeometry{side}.toNorm(to);
  // The point lands exactly under the pointer, with no offset left over from the press position or
  // the slop. Exact comparison works because the expected value comes from the same toNorm
  // conversion.
  EXPECT_EQ(pts, (Pts{0, 0, norm.x(), norm.y(), 1, 1}));
  EXPECT_TRUE(prIsIdentityPts(prCurvePoints(h.edits.committed, 3))) << "other channels untouched";
}

TEST(PrCurveSection, DragNearAnEndPointMovesItAndKeepsTheSpacing) {
  Host h(curveSection);
  h.edits.viewState.curveChannel = 1;
  h.edits.redraw();
  PrCurveCanvas* canvas = curveOf(h)->canvas();
  const QPointF corner = at(h, 0, 0);
  // The press is 5 pixels from the corner (3 and 4 along the axes), near enough to grab the end
  // point. The target, 500 pixels to the right, is far outside a canvas that sits in a column of
  // 280.
  drag(canvas, corner + QPointF(-3, -4), corner + QPointF(500, -4));
  ASSERT_EQ(h.edits.changes.size(), 1u);
  const Pts& pts = prCurvePoints(h.edits.committed, 1);
  ASSERT_EQ(pts.size(), 4u) << "no point was added";
  // The dragged end stops one spacing before its neighbour at x = 1. Points can neither cross nor
  // coincide, which keeps the x values increasing.
  EXPECT_NEAR(pts[0], 1 - kPrCurvePointSpacing, 1e-12);
  // The neighbour is not pushed along by the drag.
  EXPECT_EQ(pts[2], 1);
}

TEST(PrCurveSection, RightClickRemovesOnlyInteriorPointsAndDoubleClickResetsEnds) {
  // The last point is at (0.9, 0.8) instead of (1, 1), so resetting an end can be told apart from
  // leaving it alone.
  const PrAdjustState start = PrAdjustState().copyWith(PrAdjustEdit().curveGreenPoints(Pts{0, 0, 0.5, 0.6, 0.9, 0.8}));
  Host h(curveSection, start);
  h.edits.viewState.curveChannel = 4;
  h.edits.redraw();
  PrCurveCanvas* canvas = curveOf(h)->canvas();

  // Three clicks that must do nothing: on the first point, on the last point, and on a spot with
  // no point near it.
  rightClick(canvas, at(h, 0, 0));
  rightClick(canvas, at(h, 0.9, 0.8));
  rightClick(canvas, at(h, 0.7, 0.2));
  EXPECT_EQ(h.edits.immediates, 0);
  // The offset of (5, 5) is about 7 pixels from the point and still hits it. An end point goes
  // back to its corner, here (1, 1), and the interior point keeps its place.
  doubleClick(canvas, at(h, 0.9, 0.8) + QPointF(5, 5));
  ASSERT_EQ(h.edits.immediates, 1);
  EXPECT_EQ(prCurvePoints(h.edits.committed, 4), (Pts{0, 0, 0.5, 0.6, 1, 1}));
  rightClick(canvas, at(h, 0.5, 0.6));
  ASSERT_EQ(h.edits.immediates, 2);
  EXPECT_EQ(prCurvePoints(h.edits.committed, 4), (Pts{0, 0, 1, 1}));
  rightClick(canvas, at(h, 0, 0));
  EXPECT_EQ(h.edits.immediates, 2) << "a two-point curve keeps its points";
  // Clicks are applied at once and never pass through the preview stage, even though a double
  // click includes two presses.
  EXPECT_EQ(h.edits.previews, 0);
}

TEST(PrCurveSection, ParametricZonesFollowVerticalDragsAndDoubleClicks) {
  // The stored splits are chosen to expose their use: with boundaries at 0.05 and 0.1, a click at
  // x = 0.2 would miss the shadows. With fixed quarters, 0.2 is below 0.25 and hits them.
  const PrAdjustState start =
      PrAdjustState().copyWith(PrAdjustEdit().curveShadows(0.7).curveShadowSplit(0.05).curveMidtoneSplit(0.1));
  Host h(curveSection, start);
  PrCurveCanvas* canvas = curveOf(h)->canvas();
  const double side = h.edits.viewState.curveCanvasSize;
  // The section starts on the parametric curve, which shows zone sliders in place of the captions
  // of the point curves.
  EXPECT_TRUE(curveOf(h)->zoneSliders()->isVisible());
  EXPECT_FALSE(curveOf(h)->captions()->isVisible());

  doubleClick(canvas, at(h, 0.2, 0.5));
  ASSERT_EQ(h.edits.changes.size(), 1u);
  EXPECT_EQ(h.edits.committed.curveShadows(), 0) << "fixed quarters, not the stored splits";

  // Up by more than a sixth of the canvas from 0: 1, and it stays there.
  mouse(canvas, QEvent::MouseButtonPress, at(h, 0.6, 0.5), Qt::LeftButton, Qt::LeftButton);
  // Ten steps of a thirtieth of the side climb a third of the canvas in all. The value reaches 1
  // at the fifth step, a sixth of the side, and the other five check that it is held there.
  for (int k = 1; k <= 10; ++k)
    mouse(canvas, QEvent::MouseMove, at(h, 0.6, 0.5) - QPointF(0, k * side / 30), Qt::NoButton, Qt::LeftButton);
  // Zones are counted from 0, and x = 0.6 lies in the third quarter, from 0.5 to 0.75.
  EXPECT_EQ(h.edits.viewState.activeZone, 2);
  EXPECT_NEAR(h.edits.effective().curveLights(), 1, 1e-12);
  // Released back at the starting height on purpose: the release commits the last preview and does
  // not compute a new value from its own position.
  mouse(canvas, QEvent::MouseButtonRelease, at(h, 0.6, 0.5), Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(h.edits.changes.size(), 2u);
  EXPECT_EQ(h.edits.committed.curveLights(), 1);
  EXPECT_FALSE(h.edits.viewState.activeZone);
  // One end comes from the double click, which is an immediate change, and one from the drag.
  EXPECT_EQ(h.edits.dragEnds, 2);
}

TEST(PrCurveSection, GesturesWaitForTheFirstLayout) {
  FakeColorEdits edits;
  edits.viewState.curveChannel = 2;
  // Declared after the edits so that it is destroyed first, as in Host.
  PrCurveSection section(edits);  // never shown: no size yet
  edits.sections.push_back(&section);
  ASSERT_EQ(edits.viewState.curveCanvasSize, 0);
  // The gesture handlers are called directly, without mouse events. While the side is 0 a position
  // cannot be turned into a curve point, so each handler has to return without an edit.
  section.canvas()->panStart({50, 50});
  section.canvas()->panUpdate({60, 60}, {10, 10});
  section.canvas()->rightClick({50, 50});
  section.canvas()->doubleTap({4, 4});
  // The counters only ever grow, so a sum of 0 means each of them is 0.
  EXPECT_EQ(edits.previews + edits.immediates + edits.dragEnds, 0);
}

TEST(PrColorSectionsDisabled, CanvasAndWheelsAreInertWhileSelectorAndTabsSwitch) {
  Host curve(curveSection);
  curve.edits.isDisabled = true;
  // Sections learn that they are disabled only through a refresh.
  curve.edits.redraw();
  PrCurveCanvas* canvas = curveOf(curve)->canvas();
  // Hover still tracks the pointer over the parametric curve.
  mouse(canvas, QEvent::MouseMove, at(curve, 0.3, 0.3), Qt::NoButton, Qt::NoButton);
  // An assertion that stops the test, because the next line dereferences the optional.
  ASSERT_TRUE(curve.edits.viewState.hoverX);
  EXPECT_NEAR(*curve.edits.viewState.hoverX, 0.3, 1e-12);
  drag(canvas, at(curve, 0.3, 0.3), at(curve, 0.3, 0.9));
  doubleClick(canvas, at(curve, 0.1, 0.1));
  for (CustomSlider* s : curveOf(curve)->sliders()) EXPECT_FALSE(s->isEnabledSlider());
  // The selector still switches; the point canvas stays inert.
  mouse(curveOf(curve)->selector(), QEvent::MouseButtonRelease, PrCurveChannelSelector::buttonRect(5).center(),
        Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(curve.edits.viewState.curveChannel, 5);
  // Seeing the captions proves that the section really moved to a point curve, so the gestures
  // below exercise the other mode of the canvas.
  EXPECT_TRUE(curveOf(curve)->captions()->isVisible());
  drag(canvas, at(curve, 0.5, 0.5), at(curve, 0.7, 0.7));
  rightClick(canvas, at(curve, 0, 0));
  // Hovering and switching channels alter only the view state. They must not appear as previews,
  // commits or immediate changes.
  EXPECT_EQ(curve.edits.previews + curve.edits.immediates + curve.edits.dragEnds, 0);

  Host grading(gradingSection);
  grading.edits.isDisabled = true;
  grading.edits.redraw();
  PrCgWheel* shadows = gradingOf(grading)->miniWheels()[0];
  drag(shadows, QPointF(shadows->width() / 2.0, shadows->height() / 2.0), QPointF(shadows->width(), 0));
  doubleClick(shadows, QPointF(5, 5));
  PrCgTabs* tabs = gradingOf(grading)->tabs();
  // The tabs, like the channel selector, switch on a release alone, with no press needed before
  // it.
  mouse(tabs, QEvent::MouseButtonRelease, tabs->tabRect(4).center(), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(grading.edits.viewState.cgTab, 4);
  EXPECT_TRUE(gradingOf(grading)->singleView()->isVisible());
  PrCgWheel* global = gradingOf(grading)->largeWheel();
  drag(global, QPointF(global->width() / 2.0, global->height() / 2.0), QPointF(global->width(), 0));
  EXPECT_FALSE(gradingOf(grading)->lumSlider()->isEnabledSlider());
  EXPECT_FALSE(gradingOf(grading)->blendSlider()->isEnabledSlider());
  EXPECT_EQ(grading.edits.previews + grading.edits.immediates + grading.edits.dragEnds, 0);
}

TEST(PrColorGradingSection, WheelDragsSetHueAndSaturationAndDoubleClickResetsOneWheel) {
  // The wheels start with different values, so an edit that reached the wrong wheel would show up
  // in one of the checks below.
  const PrAdjustState start = PrAdjustState().copyWith(
      PrAdjustEdit().cgShadowLum(0.3).cgMidtoneHue(120).cgMidtoneSat(0.5).cgMidtoneLum(-0.2).cgHighlightHue(40));
  Host h(gradingSection, start);
  PrColorGradingSection* section = gradingOf(h);
  ASSERT_TRUE(section->threeWheels()->isVisible());
  EXPECT_FALSE(section->singleView()->isVisible());
  PrCgWheel* shadows = section->miniWheels()[0];
  ASSERT_EQ(shadows->width(), shadows->height());
  const QPointF centre(shadows->width() / 2.0, shadows->height() / 2.0);

  // Full saturation lies at 0.425 of the width from the centre, so 0.45 is past the rim and the
  // saturation is held at 1. Hue runs clockwise from the top, which makes a drag to the right 90
  // degrees.
  drag(shadows, centre, centre + QPointF(shadows->width() * 0.45, 0));
  ASSERT_EQ(h.edits.changes.size(), 1u);
  EXPECT_NEAR(h.edits.committed.cgShadowHue(), 90, 1e-9);
  EXPECT_EQ(h.edits.committed.cgShadowSat(), 1);
  EXPECT_EQ(h.edits.committed.cgShadowLum(), 0.3) << "luminance untouched";
  // A click without a drag changes nothing.
  mouse(shadows, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
  mouse(shadows, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(h.edits.changes.size(), 1u);

  PrCgWheel* midtones = section->miniWheels()[1];
  // A corner position is enough: the reset covers hue, saturation and luminance of the whole
  // wheel, wherever it is double-clicked.
  doubleClick(midtones, QPointF(10, 10));
  ASSERT_EQ(h.edits.changes.size(), 2u);
  const PrAdjustState& s = h.edits.committed;
  EXPECT_EQ(s.cgMidtoneHue() + s.cgMidtoneSat() + s.cgMidtoneLum(), 0);
  EXPECT_EQ(s.cgHighlightHue(), 40);
  EXPECT_EQ(s.cgShadowSat(), 1);

  // The large view of a wheel: up from the centre is hue 0, and the readout follows.
  mouse(section->tabs(), QEvent::MouseButtonRelease, section->tabs()->tabRect(3).center(), Qt::LeftButton,
        Qt::NoButton);
  ASSERT_EQ(h.edits.viewState.cgTab, 3);
  // The large wheel gets its final size only after the tab switch has been laid out, and the drag
  // below is measured from that size.
  h.settle();
  PrCgWheel* large = section->largeWheel();
  EXPECT_EQ(large->wheel(), 3);
  EXPECT_EQ(large->width(), 180);
  const QPointF mid(large->width() / 2.0, large->height() / 2.0);
  drag(large, mid, mid - QPointF(0, large->height() * 0.2));
  EXPECT_NEAR(h.edits.committed.cgHighlightHue(), 0, 1e-9);
  // The drag covers 0.2 of the height and the rim is at 0.425, giving about 0.47. On the 180 pixel
  // wheel that is 36 of 76.5 pixels, and the readout rounds it to 47%.
  EXPECT_NEAR(h.edits.committed.cgHighlightSat(), 0.2 / 0.425, 1e-9);
  EXPECT_EQ(section->readout()->text(), QStringLiteral("高光  H: 0°  S: 47%"));
  // Switching tabs did not count as a change; the three are two drags and one reset.
  EXPECT_EQ(h.edits.changes.size(), 3u);
}

TEST(PrHistogramStrip, DrawsNothingWithoutAHistogram) {
  PrColorPanelViewState view;
  // Without a parent the strip belongs to the test. It refers to the view, which is declared first
  // and so outlives it.
  std::unique_ptr<QWidget> strip(buildPrHistogramStrip(view, nullptr));
  strip->resize(250, 80);
  const auto render = [&] {
    QImage image(strip->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the widget's window background, so a pixel that is not
    // transparent must come from the strip's own painting.
    strip->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  };
  const auto painted = [](const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) != 0) return true;
    return false;
  };
  EXPECT_FALSE(painted(render()));
  // The same strip is rendered again without being rebuilt, which shows that it reads the view
  // when it paints.
  view.histogram = sampleHistogram();
  const QImage drawn = render();
  EXPECT_TRUE(painted(drawn));
  EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0) << "rounded corner";
  EXPECT_EQ(drawn.pixelColor(125, 2), QColor(0x11, 0x11, 0x11)) << "background above the mountains";
}

TEST(PrColorCanvasParts, Screenshots) {
  using testing_support::saveScreenshot;
  const PrHistogramData histogram = sampleHistogram();
  {
    const PrAdjustState s = PrAdjustState().copyWith(
        PrAdjustEdit().curveRgbPoints(Pts{0, 0.05, 0.25, 0.18, 0.6, 0.72, 1, 0.95}).curveRedPoints(Pts{0, 0, 0.5, 0.56, 1, 1}));
    Host h(curveSection, s);
    h.edits.viewState.curveHistogram = histogram;
    h.edits.viewState.curveChannel = 1;
    // Set by hand to picture a drag in progress on the third point, (0.6, 0.72), without sending
    // mouse events.
    h.edits.viewState.dragPointIndex = 2;
    h.edits.redraw();
    h.settle();
    saveScreenshot(&h.column, shot("curve_rgb"));
    h.edits.viewState.curveChannel = 3;
    // Cleared because the index belongs to the points of the previous channel; on the red curve, 2
    // would mark the end point.
    h.edits.viewState.dragPointIndex.reset();
    h.edits.redraw();
    h.settle();
    saveScreenshot(&h.column, shot("curve_red"));
  }
  {
    const PrAdjustState s = PrAdjustState().copyWith(PrAdjustEdit().curveLights(0.6).curveShadows(-0.4));
    Host h(curveSection, s);
    h.edits.viewState.curveHistogram = histogram;
    // Stands in for a pointer resting over the third zone.
    h.edits.viewState.hoverX = 0.6;
    h.edits.redraw();
    h.settle();
    saveScreenshot(&h.column, shot("curve_parametric"));
  }
  {
    const PrAdjustState s = PrAdjustState().copyWith(PrAdjustEdit()
                                                         .cgShadowHue(215)
                                                         .cgShadowSat(0.55)
                                                         .cgMidtoneHue(30)
                                                         .cgMidtoneSat(0.2)
                                                         .cgHighlightHue(48)
                                                         .cgHighlightSat(0.8)
                                                         .cgHighlightLum(0.25)
                                                         .cgGlobalSat(0.003)
                                                         .colorGradingBlend(0.7)
                                                         .colorGradingBalance(-0.2));
    Host h(gradingSection, s);
    // One host serves all five tabs, so the pictures also pass through the switches between the
    // views.
    for (int tab = 0; tab <= 4; ++tab) {
      h.edits.viewState.cgTab = tab;
      h.edits.redraw();
      h.settle();
      saveScreenshot(&h.column, shot(QStringLiteral("grading_tab%1").arg(tab)));
    }
  }
  {
    // The colour editor's wheel, for the section that shows it.
    QWidget column;
    auto* layout = darkColumn(column);
    layout->setContentsMargins(15, 15, 15, 15);
    auto* box = new PainterBox([](QPainter& p, QSizeF size) {
      PrColorEditorWheelPainter(350, 30, 0.5).paint(p, size);
    });
    box->setFixedSize(180, 180);
    // The box was created without a parent; adding it to the layout makes the column its owner.
    layout->addWidget(box, 0, Qt::AlignHCenter);
    column.show();
    QApplication::processEvents();
    saveScreenshot(&column, shot("color_editor_wheel"));
  }
  {
    PrColorPanelViewState view;
    view.histogram = histogram;
    QWidget column;
    auto* layout = darkColumn(column);
    layout->setContentsMargins(15, 15, 15, 15);
    // The view is declared before the column, so it is still alive when the column deletes the
    // strip.
    layout->addWidget(buildPrHistogramStrip(view, &column));
    column.show();
    QApplication::processEvents();
    saveScreenshot(&column, shot("histogram_strip"));
  }
}

}  // namespace
}  // namespace zv
