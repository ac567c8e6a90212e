/*
 * Computes tone curves as lookup tables and draws the curve editor's plot from them. Channel 0
 * shows the parametric curve built from four zone values, channels 1 to 5 a curve through control
 * points, and other channels no curve. Tables are rebuilt from the state on every paint, so
 * nothing here can go stale. Zone numbers 0 to 3 index kZones and the labels alike, so their order
 * must stay in step.
 */
#include "page/portrait_retouch/panels/color/painters/pr_curve_painter.h"

#include <QLinearGradient>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

#include "constants/theme.h"
#include "page/portrait_retouch/panels/color/pr_curve_editing.h"
#include "page/portrait_retouch/panels/color/painters/pr_hue_color.h"

namespace zv {

namespace {

// A zone adds bell x value x gain to the curve, with the bell evaluated at (x - start) / width.
// For highlights x = 0.775 maps to 0.225 / 0.45 = 0.5. Each gain is 0.28 times the width, so a
// highlights value of 1 adds 0.126 where the bell is 1.
struct Zone {
  PrDouble field;
  double start;
  double width;
  double centre;
  double gain;
};

// start, width (the divisor), centre and gain of each zone, in zone order.
const std::array<Zone, 4> kZones = {{
    {PrDouble::curveShadows, 0.0, 0.45, 0.2, 0.28 * 0.45},
    {PrDouble::curveDarks, 0.0, 0.85, 0.2, 0.28 * 0.85},
    {PrDouble::curveLights, 0.15, 0.85, 0.8, 0.28 * (1.0 - 0.15)},
    {PrDouble::curveHighlights, 0.55, 1.0 - 0.55, 0.8, 0.28 * (1.0 - 0.55)},
}};

// The peaks for the table's two centres are computed once and kept. Exact comparison works because
// kZones uses the same literals; a different centre still gets a right answer, recomputed on each
// call.
double bellPeak(double centre) {
  static const double low = tone_curve::zone_bump_peak(0.2);
  static const double high = tone_curve::zone_bump_peak(0.8);
  if (centre == 0.2) return low;
  if (centre == 0.8) return high;
  return tone_curve::zone_bump_peak(centre);
}

// Dividing by the peak brings bells with different centres to a common height; a peak of 0 yields
// 0 instead of a division by zero.
double zoneBell(const Zone& z, double x) {
  const double peak = bellPeak(z.centre);
  return peak > 0 ? tone_curve::zone_bump((x - z.start) / z.width, z.centre) / peak : 0.0;
}

// Hermite basis, with t2 = t x t and t3 = t2 x t as the point curve has them.
struct Basis {
  // Weights for the start value, start slope, end value and end slope, in that order. At t = 0
  // only h00 is 1 and at t = 1 only h01 is, with the others 0, so a blend meets its end values
  // exactly.
  double h00, h10, h01, h11;
};
Basis hermite(double t) {
  const double t2 = t * t, t3 = t2 * t;
  return {(2 * t3 - 3 * t2) + 1, (t3 - 2 * t2) + t, -2 * t3 + 3 * t2, t3 - t2};
}

struct Gradient {
  QColor from;
  QColor to;
};

// Channels 0 and 2 have no gradient, and paint leaves its flat dark fill for them.
std::optional<Gradient> channelGradient(int channel) {
  switch (channel) {
    case 1: return Gradient{QColor(0x3A, 0x3A, 0x3A), QColor(0x0E, 0x0E, 0x0E)};
    case 3: return Gradient{QColor(0x3A, 0x15, 0x15), QColor(0x0E, 0x2A, 0x15)};
    case 4: return Gradient{QColor(0x15, 0x3A, 0x15), QColor(0x2A, 0x0E, 0x2A)};
    case 5: return Gradient{QColor(0x15, 0x15, 0x3A), QColor(0x2A, 0x2A, 0x0E)};
    default: return std::nullopt;
  }
}

void drawGradientBg(QPainter& p, const QRectF& rect, QColor from, QColor to) {
  QLinearGradient g(rect.topLeft(), rect.bottomRight());
  g.setColorAt(0, from);
  g.setColorAt(1, to);
  p.fillRect(rect, g);
}

void drawHistogram(QPainter& p, const QRectF& rect, const PrHistogramData& data, int channel) {
  std::array<double, 256> values{};
  for (int b = 0; b < 256; ++b) {
    switch (channel) {
      case 3: values[b] = double(data.red[b]); break;
      case 4: values[b] = double(data.green[b]); break;
      case 5: values[b] = double(data.blue[b]); break;
      default: values[b] = (double(data.red[b]) + double(data.green[b]) + double(data.blue[b])) / 3;
    }
  }
  // Starting at 1 keeps an all-zero histogram from dividing by zero.
  double peak = 1;
  // The two outermost bins at each end don't set the scale, so a spike of pure black or white
  // cannot flatten the rest. With a peak of 1000, a count of 5000 in bin 0 is clamped to full
  // height.
  for (int b = 2; b <= 253; ++b) peak = std::max(peak, values[b]);
  QPolygonF line;
  for (int b = 0; b < 256; ++b)
    line << QPointF(rect.left() + b / 255.0 * rect.width(),
                    rect.bottom() - std::clamp(values[b] / peak, 0.0, 1.0) * rect.height());
  QPainterPath area(QPointF(rect.left(), rect.bottom()));
  for (const QPointF& pt : line) area.lineTo(pt);
  area.lineTo(rect.right(), rect.bottom());
  area.closeSubpath();
  p.fillPath(area, whiteAt(0.06));
  p.setPen(QPen(whiteAt(0.18), 0.8));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(line);
}

// Curve values grow upwards and screen y downwards, hence 1 - y: in a square of side 100, (0.25,
// 0.75) lands 25 right and 25 down. Width serves both axes, so sq must be square.
QPointF plotPoint(const QRectF& sq, double x, double y) {
  return {sq.left() + x * sq.width(), sq.top() + (1 - y) * sq.width()};
}

void drawLutCurve(QPainter& p, const QRectF& sq, const PrCurveLut& lut, QColor colour) {
  QPolygonF line;
  line.reserve(1025);
  for (int i = 0; i <= 1024; ++i) {
    const double x = i / 1024.0;
    line << plotPoint(sq, x, prLutSampleAt(lut, x));
  }
  p.setPen(QPen(colour, 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(line);
}

}  // namespace

PrCurveLut prComputeSplineLut(const std::vector<double>& points) {
  std::vector<tone_curve::Point<double>> pairs;
  pairs.reserve(points.size() / 2);
  // The list is flat, x then y. A trailing number without a partner is dropped: five values give
  // two points. Writing the test as 2 * k + 1 < size also avoids unsigned wrap-around on an empty
  // list.
  for (std::size_t k = 0; 2 * k + 1 < points.size(); ++k) pairs.push_back({points[2 * k], points[2 * k + 1]});
  PrCurveLut lut;
  tone_curve::point_curve_lut(lut, pairs);
  return lut;
}

double prLutSampleAt(const PrCurveLut& lut, double x) { return tone_curve::lut_sample(lut, x); }

// Sums the zones onto the diagonal, then replaces the hard corners that clamping would leave at
// white and black with smooth shoulders.
PrCurveLut prComputeParametricLutForDisplay(const PrAdjustState& state) {
  PrCurveLut out;
  std::array<double, 4> value{};
  bool allZero = true;
  for (int z = 0; z < 4; ++z) {
    value[z] = state.doubleAt(kZones[z].field);
    if (value[z] != 0) allZero = false;
  }
  // With no adjustment the table is the identity itself, free of rounding from the steps below.
  if (allZero) {
    tone_curve::identity_lut(out);
    return out;
  }
  std::array<double, 256> raw{};
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    std::array<double, 4> term{};
    for (int z = 0; z < 4; ++z) term[z] = (zoneBell(kZones[z], x) * value[z]) * kZones[z].gain;
    // The unclamped sum is kept beside out because the shoulders need to know where it crosses 0
    // and 1 and how steep it is there.
    raw[i] = x + (((term[0] + term[1]) + term[2]) + term[3]);
    out[i] = std::clamp(raw[i], 0.0, 1.0);
  }
  // Top shoulder: ease into white where the raw curve first reaches it.
  int p = 0;
  while (p < 256 && !(raw[p] >= 1)) ++p;
  // p is 256 if white is never reached, and 255 if only the last bin reaches it, as on the plain
  // diagonal; neither needs a shoulder. For p = 200 the blend runs from bin 170 to bin 230.
  if (p > 0 && p < 255) {
    const int s = std::max(p - 30, 0), e = std::min(p + 30, 255);
    const double xs = s / 255.0, xe = e / 255.0, span = xe - xs;
    const double y0 = std::clamp(raw[s], 0.0, 1.0);
    // A central difference spans two bins, so 0.5 x 255 turns it into a slope per unit of x; at
    // bin 0 there is no left neighbour and one side is used. Clamping at 0 keeps a falling curve
    // from starting the blend downwards.
    double slope = s > 0 ? (raw[s + 1] - raw[s - 1]) * 0.5 * 255 : (raw[s + 1] - raw[s]) * 255;
    slope = std::clamp(slope, 0.0, 10.0);
    // The Hermite parameter runs 0 to 1 across the window, so the slope is scaled by the window's
    // width.
    const double m = slope * span;
    for (int i = s; i <= e; ++i) {
      const double t = (i / 255.0 - xs) / span;
      if (t >= 1) {
        out[i] = 1.0;
      } else {
        const Basis h = hermite(t);
        // No h11 term: the end slope is 0, so the curve arrives at white level instead of with a
        // kink.
        out[i] = std::clamp((h.h00 * y0 + h.h10 * m) + h.h01, 0.0, 1.0);
      }
    }
  }
  // Bottom shoulder: ease out of black where the raw curve first leaves it.
  int q = 0;
  while (q < 256 && !(raw[q] > 0)) ++q;
  // q = 1 means the curve rises right after bin 0, as the diagonal does, and is left alone. For q
  // = 20 the window is bins 0 to 50, starting flat at 0 and joining the raw curve at bin 50 with
  // its value and slope.
  if (q > 1 && q < 255) {
    const int s = std::max(q - 30, 0), e = std::min(q + 30, 255);
    const double xs = s / 255.0, xe = e / 255.0, span = xe - xs;
    // Taken from raw, not from out, so the top shoulder does not affect it. This pass runs second,
    // and its values stand wherever the two windows overlap.
    const double y1 = std::clamp(raw[e], 0.0, 1.0);
    double slope = e < 255 ? (raw[e + 1] - raw[e - 1]) * 0.5 * 255 : 0.0;
    slope = std::clamp(slope, 0.0, 10.0);
    const double m = slope * span;
    for (int i = s; i <= e; ++i) {
      const double t = span > 0 ? (i / 255.0 - xs) / span : 0.0;
      if (t <= 0) out[i] = 0.0;
      else if (t >= 1) out[i] = y1;
      else {
        const Basis h = hermite(t);
        out[i] = std::clamp(h.h01 * y1 + h.h11 * m, 0.0, 1.0);
      }
    }
  }
  return out;
}

// Outlines the area the curve can sweep as one zone goes from -1 to 1 with the others as they are
// in state. The upper edge runs left to right and the lower one back, so closing the path encloses
// the band between them.
std::optional<QPainterPath> prBuildZoneBandPath(const QRectF& square, int zone, const PrAdjustState& state) {
  if (zone < 0 || zone > 3) return std::nullopt;
  const PrCurveLut up = prComputeParametricLutForDisplay(prCurveWithZone(state, zone, 1.0));
  const PrCurveLut down = prComputeParametricLutForDisplay(prCurveWithZone(state, zone, -1.0));
  QPainterPath path(plotPoint(square, 0, prLutSampleAt(up, 0)));
  for (int i = 0; i <= 255; ++i) path.lineTo(plotPoint(square, i / 255.0, prLutSampleAt(up, i / 255.0)));
  for (int i = 255; i >= 0; --i) path.lineTo(plotPoint(square, i / 255.0, prLutSampleAt(down, i / 255.0)));
  path.closeSubpath();
  return path;
}

QColor prCurveColor(int channel) {
  switch (channel) {
    case 3: return QColor(0xFF, 0x44, 0x44);
    case 4: return QColor(0x44, 0xCC, 0x44);
    case 5: return QColor(0x44, 0x88, 0xFF);
    default: return Qt::white;
  }
}

QString prCurveZoneLabel(int zone) {
  switch (zone) {
    case 0: return QStringLiteral("阴影");
    case 1: return QStringLiteral("暗调");
    case 2: return QStringLiteral("亮调");
    case 3: return QStringLiteral("高光");
    default: return {};
  }
}

// The largest centred square inside the inset. With an inset of 10, a 300 x 200 canvas gives a
// side of 180 at (60, 10).
QRectF PrCurvePainter::plotSquare(QSizeF size) const {
  const double a = size.width() - 2 * inset, b = size.height() - 2 * inset;
  const double side = std::min(a, b);
  return QRectF((a - side) / 2 + inset, (b - side) / 2 + inset, side, side);
}

void PrCurvePainter::paint(QPainter& p, QSizeF size) const {
  const QRectF sq = plotSquare(size);
  const QRectF inner(QPointF(inset, inset), QPointF(size.width() - inset, size.height() - inset));
  p.save();
  p.fillRect(inner, QColor(0x1A, 0x1A, 0x1A));
  if (const std::optional<Gradient> g = channelGradient(channel)) drawGradientBg(p, inner, g->from, g->to);

  p.save();
  // Background curve, grid and histogram are clipped to the inset area; the inner restore lifts
  // the clip before the point handles, which would be cut off at the plot's edges.
  p.setClipRect(inner);
  p.setRenderHint(QPainter::Antialiasing);
  if (histogram) drawHistogram(p, inner, *histogram, channel);
  p.setPen(QPen(whiteAt(0.08), 0.5));
  for (int i = 1; i <= 3; ++i) {
    const double d = sq.width() * i / 4;
    p.drawLine(QPointF(sq.left() + d, sq.top()), QPointF(sq.left() + d, sq.bottom()));
    p.drawLine(QPointF(sq.left(), sq.top() + d), QPointF(sq.right(), sq.top() + d));
  }
  // The diagonal, dashed: 4 drawn every 7 along it.
  const QPointF from = sq.bottomLeft(), to = sq.topRight();
  const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
  p.setPen(QPen(whiteAt(0.15), 0.5));
  // An empty square has no direction, and dividing by its zero length must be avoided.
  if (length > 0) {
    const QPointF unit = (to - from) / length;
    for (double d = 0; d < length; d += 7) p.drawLine(from + unit * d, from + unit * (d + std::min(4.0, length - d)));
  }
  const bool pointChannel = channel >= 1 && channel <= 5;
  if (channel == 0) {
    // The band goes under the curve so that the line stays visible. An invalid zone yields no path
    // and draws nothing.
    if (highlightZone)
      if (const std::optional<QPainterPath> band = prBuildZoneBandPath(sq, *highlightZone, state))
        p.fillPath(*band, whiteAt(0.2));
    drawLutCurve(p, sq, prComputeParametricLutForDisplay(state), Qt::white);
  } else if (pointChannel) {
    drawLutCurve(p, sq, prComputeSplineLut(prCurvePoints(state, channel)), prCurveColor(channel));
  }
  p.restore();

  // The restore above also undid the antialiasing hint, so it is set again for the handles and
  // markers.
  p.setRenderHint(QPainter::Antialiasing);
  if (pointChannel) {
    const std::vector<double>& pts = prCurvePoints(state, channel);
    for (int i = 0; 2 * i + 1 < int(pts.size()); ++i) {
      // Index i counts points, not numbers: point 2 is read from entries 4 and 5. The selected one
      // is drawn one pixel larger in radius.
      const double radius = selectedPointIndex == i ? 5 : 4;
      const QPointF at = plotPoint(sq, pts[2 * i], pts[2 * i + 1]);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x1A, 0x1A, 0x1A));
      p.drawEllipse(at, radius, radius);
      p.setPen(QPen(Qt::white, 1.0));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(at, radius, radius);
    }
  }
  if (channel == 0) {
    p.setPen(QPen(whiteAt(0.5), 0.8));
    for (double split : {state.curveShadowSplit(), state.curveMidtoneSplit(), state.curveHighlightSplit()}) {
      const double x = sq.left() + split * sq.width();
      p.drawLine(QPointF(x, sq.bottom() - 8), QPointF(x, sq.bottom()));
    }
    if (hoverX && *hoverX >= 0 && *hoverX <= 1) {
      // Sampled from the same curve as the one drawn, so the marker sits on the line; a hover
      // position outside 0 to 1 shows none.
      const double y = prLutSampleAt(prComputeParametricLutForDisplay(state), *hoverX);
      const QPointF at = plotPoint(sq, *hoverX, y);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      p.drawEllipse(at, 4.0, 4.0);
      p.setPen(QPen(Qt::white, 1.2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(at, 4.0, 4.0);
    }
    if (highlightZone && *highlightZone >= 0 && *highlightZone <= 3) {
      p.setFont(theme::font(11));
      p.setPen(whiteAt(0.85));
      const QRectF box(sq.left(), sq.top(), sq.width() - 6, sq.height() - 6);
      p.drawText(box, Qt::AlignRight | Qt::AlignBottom, prCurveZoneLabel(*highlightZone));
    }
  }
  p.restore();
}

}  // namespace zv
