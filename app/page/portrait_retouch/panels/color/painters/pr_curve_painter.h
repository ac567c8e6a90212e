// Everything drawn on the curve canvas, and the curve tables behind it. The
// point curves come from the same definition the engine renders with, so the
// drawn curve is the applied one; the parametric curve is drawn with soft
// shoulders where zones add up past black or white.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

#include "data/portrait_retouch/pr_adjust_state.h"
#include "data/portrait_retouch/pr_retouch_events.h"
#include "zorvik/tone_curve/tone_curve_math.hpp"

namespace zv {

// Entry i is the output level for the input level i/255.
using PrCurveLut = tone_curve::Lut<double>;

// The table of a flat x, y list (any order; a trailing odd number is ignored).
PrCurveLut prComputeSplineLut(const std::vector<double>& points);
// Linear interpolation in the table at x, x clamped to 0..1.
double prLutSampleAt(const PrCurveLut& lut, double x);
// The four zone values as drawn; the identity while all are exactly 0.
PrCurveLut prComputeParametricLutForDisplay(const PrAdjustState& state);
// How far zone 0..3 can move the curve: the area between the curves with the
// zone at +1 and at -1, in the plot square. None for any other zone.
std::optional<QPainterPath> prBuildZoneBandPath(const QRectF& square, int zone, const PrAdjustState& state);
// Stroke colour of a channel's point curve (white for 0..2 and unknown ones).
QColor prCurveColor(int channel);
// "阴影", "暗调", "亮调", "高光"; empty for any other zone.
QString prCurveZoneLabel(int zone);

// Holds no state: built with fresh inputs for every paint.
struct PrCurvePainter {
  int channel = 0;
  const PrAdjustState& state;
  const PrHistogramData* histogram = nullptr;  // of the original photo
  std::optional<int> selectedPointIndex;       // in stored order
  double inset = 4;
  std::optional<int> highlightZone;
  std::optional<double> hoverX;

  void paint(QPainter& p, QSizeF size) const;
  // The plot square of a canvas of that size.
  QRectF plotSquare(QSizeF size) const;
};

}  // namespace zv
