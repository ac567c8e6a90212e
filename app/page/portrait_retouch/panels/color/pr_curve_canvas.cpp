/*
 * Turns mouse gestures on the square curve canvas into edits of the effective state. A left press
 * arms the pan tracker, whose steps lead to panStart and panUpdate, and the release to panEnd. In
 * between, the drag's target lives in the shared view state: a zone for channel 0, a point index
 * for the point channels. Each update derives a complete new state from the effective one, so
 * steps build on the pending state until panEnd commits it. Right clicks and double clicks commit
 * at once.
 */
#include "page/portrait_retouch/panels/color/pr_curve_canvas.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "page/portrait_retouch/panels/color/painters/pr_curve_painter.h"
#include "page/portrait_retouch/panels/color/pr_curve_editing.h"

namespace zv {

PrCurveCanvas::PrCurveCanvas(PrColorPanelEdits& edits, QWidget* parent) : QWidget(parent), edits_(edits) {
  // Without tracking, Qt sends moves only while a button is held, and hover would never fire.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Only channel 0 has zones. A dragged zone wins over the hovered one, so the highlight stays put
// when the pointer crosses into a neighbour.
std::optional<int> PrCurveCanvas::highlightedZone() const {
  PrColorPanelViewState& view = edits_.view();
  if (view.curveChannel != 0) return std::nullopt;
  if (view.activeZone) return view.activeZone;
  if (view.hoverX) return prCurveZoneAt(*view.hoverX);
  return std::nullopt;
}

void PrCurveCanvas::paintEvent(QPaintEvent*) {
  PrColorPanelViewState& view = edits_.view();
  const int channel = view.curveChannel;
  const bool pointChannel = channel >= 1 && channel <= 5;
  QPainter p(this);
  PrCurvePainter painter{.channel = channel,
                         .state = edits_.effective(),
                         .histogram = view.curveHistogram ? &*view.curveHistogram : nullptr,
                         .selectedPointIndex = pointChannel ? view.dragPointIndex : std::nullopt,
                         .inset = kPrCurveInset,
                         .highlightZone = highlightedZone(),
                         .hoverX = channel == 0 ? view.hoverX : std::nullopt};
  painter.paint(p, size());
}

void PrCurveCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Changing the height causes another resize event; the comparison ends that loop once the canvas
  // is square.
  if (height() != width()) setFixedHeight(width());
  edits_.view().curveCanvasSize = width();
}

// Chooses what the drag will move. On channel 0 this only fixes the zone, and values change from
// the first update on. On a point channel a hit grabs the existing point, while a miss inserts one
// and previews it straight away.
void PrCurveCanvas::panStart(QPointF pos) {
  PrColorPanelViewState& view = edits_.view();
  const PrCurveGeometry g{side()};
  if (view.curveChannel == 0) {
    view.activeZone = prCurveZoneAt(g.posToNorm(pos.x()));
    edits_.redraw();
    return;
  }
  if (g.side <= 0) return;
  const PrAdjustState& s = edits_.effective();
  const std::vector<double>& points = prCurvePoints(s, view.curveChannel);
  if (const std::optional<int> hit = prCurveHitTest(points, pos, g)) {
    view.dragPointIndex = hit;
    edits_.redraw();
    return;
  }
  const QPointF at = g.toNorm(pos);
  int index = 0;
  std::vector<double> added = prCurveInsertPoint(points, at.x(), at.y(), &index);
  // Set before the preview, so a redraw it causes already finds the new point selected.
  view.dragPointIndex = index;
  edits_.previewSliderChange(prCurveWithPoints(s, view.curveChannel, std::move(added)));
}

void PrCurveCanvas::panUpdate(QPointF pos, QPointF delta) {
  PrColorPanelViewState& view = edits_.view();
  const PrCurveGeometry g{side()};
  if (g.side <= 0) return;
  const PrAdjustState& s = edits_.effective();
  if (view.curveChannel == 0) {
    if (!view.activeZone) return;
    // Up by a sixth of the canvas moves a zone by 1.
    const double value = std::clamp(prCurveZoneValue(s, *view.activeZone) - delta.y() / (g.side / 6), -1.0, 1.0);
    edits_.previewSliderChange(prCurveWithZone(s, *view.activeZone, value));
    return;
  }
  if (!view.dragPointIndex) return;
  const std::vector<double>& points = prCurvePoints(s, view.curveChannel);
  // Points are stored as flat x, y pairs, so 6 numbers make 3 points. The index can outlive the
  // curve it was taken from if the state is replaced mid-drag; index 3 is then ignored for such a
  // curve.
  if (*view.dragPointIndex >= int(points.size() / 2)) return;
  const QPointF at = g.toNorm(pos);
  edits_.previewSliderChange(
      prCurveWithPoints(s, view.curveChannel, prCurveMovePoint(points, *view.dragPointIndex, at.x(), at.y())));
}

void PrCurveCanvas::panEnd() {
  PrColorPanelViewState& view = edits_.view();
  // No target means the pan never took hold, for example on a canvas without size, so there is
  // nothing to end.
  if (!view.activeZone && !view.dragPointIndex) return;
  // The targets are cleared before the commit, so redraws that follow it no longer show a drag.
  // The commit also runs when a point was grabbed but not changed, since the page still needs its
  // drag-end.
  view.activeZone.reset();
  view.dragPointIndex.reset();
  edits_.redraw();
  edits_.commitPendingSliderChange();
}

void PrCurveCanvas::rightClick(QPointF pos) {
  const int channel = edits_.view().curveChannel;
  const PrCurveGeometry g{side()};
  if (channel < 1 || channel > 5 || g.side <= 0) return;
  const PrAdjustState& s = edits_.effective();
  const std::vector<double>& points = prCurvePoints(s, channel);
  // A curve keeps at least two points: with 3 one may go, with 2 the click does nothing.
  if (points.size() / 2 <= 2) return;
  if (const std::optional<int> hit = prCurveHitTest(points, pos, g, true))
    edits_.applyImmediateChange(prCurveWithPoints(s, channel, prCurveRemovePoint(points, *hit)));
}

// On channel 0 this returns the zone under the pointer to 0; on a point channel it acts on a hit
// point and ignores empty canvas.
void PrCurveCanvas::doubleTap(QPointF pos) {
  const int channel = edits_.view().curveChannel;
  const PrCurveGeometry g{side()};
  if (g.side <= 0) return;
  const PrAdjustState& s = edits_.effective();
  if (channel == 0) {
    edits_.applyImmediateChange(prCurveWithZone(s, prCurveZoneAt(g.posToNorm(pos.x())), 0.0));
    return;
  }
  const std::vector<double>& points = prCurvePoints(s, channel);
  if (const std::optional<int> hit = prCurveHitTest(points, pos, g))
    edits_.applyImmediateChange(prCurveWithPoints(s, channel, prCurveDoubleClickPoint(points, *hit)));
}

void PrCurveCanvas::hover(QPointF pos) {
  PrColorPanelViewState& view = edits_.view();
  if (view.curveChannel != 0) return;
  // The inset on both sides lies outside the plot. With a plot 200 wide, a pointer 50 past the
  // left inset gives 0.25, and one inside the inset clamps to 0 or 1.
  const double plot = side() - 2 * kPrCurveInset;
  std::optional<double> x;
  if (plot > 0) x = std::clamp((pos.x() - kPrCurveInset) / plot, 0.0, 1.0);
  // Skips the redraw of every section when the position is unchanged, as in a purely vertical
  // move.
  if (x == view.hoverX) return;
  view.hoverX = x;
  edits_.redraw();
}

void PrCurveCanvas::hoverExit() {
  PrColorPanelViewState& view = edits_.view();
  if (!view.hoverX) return;
  view.hoverX.reset();
  edits_.redraw();
}

void PrCurveCanvas::mousePressEvent(QMouseEvent* event) {
  if (edits_.disabled()) return;
  if (event->button() == Qt::LeftButton) {
    pan_.press(event->position());
    lastPos_ = event->position();
  } else if (event->button() == Qt::RightButton) {
    rightClick(event->position());
  }
}

void PrCurveCanvas::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  if (!pan_.pressed()) {
    // Moves with another button held, such as the right one, are neither a pan nor a hover.
    if (event->buttons() == Qt::NoButton) hover(pos);
    return;
  }
  switch (pan_.move(pos)) {
    case PrPanTracker::Step::Start: panStart(pos); break;
    case PrPanTracker::Step::Update: panUpdate(pos, pos - lastPos_); break;
    case PrPanTracker::Step::None: return;
  }
  // Not reached for a None step, so the next update's delta includes that movement. After Start it
  // is the start position, which keeps the distance needed to begin the pan out of the first
  // delta.
  lastPos_ = pos;
}

void PrCurveCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pan_.release()) panEnd();
}

// Qt delivers the second press of a double click here instead of to mousePressEvent. The base
// handler, which would forward it there, isn't called, so that press cannot arm a pan.
void PrCurveCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !edits_.disabled()) doubleTap(event->position());
}

void PrCurveCanvas::leaveEvent(QEvent*) { hoverExit(); }

}  // namespace zv
