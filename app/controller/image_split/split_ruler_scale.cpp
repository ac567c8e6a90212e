/*
 * Works out a pixel ruler's ticks, label places and bands, and the dashes of a cut line, as plain
 * numbers without drawing. rulerTicks takes its spacing from rulerMajorStep and its label interval
 * from rulerLabelEvery; the placing functions work on the bands and positions that result.
 */
#include "controller/image_split/split_ruler_scale.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// Must stay ascending, as the first step that is large enough is taken.
constexpr int kMajorSteps[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000};

}  // namespace

int rulerMajorStep(int span, double length) {
  if (span < 1 || length <= 1) return 100;
  const double target = std::clamp(length / 52.0, 4.0, 14.0);
  const double raw = std::ceil(span / target);
  for (int d : kMajorSteps) {
    // Half the raw distance is enough: 4000 pixels over 520 give a raw 400 and so step 200.
    if (d >= raw * 0.5) return d;
  }
  return 50000;
}

int rulerLabelEvery(int span, int step) {
  // For 4000 pixels at step 200 the count is 22, so every second major is labelled.
  const double count = std::ceil(double(span) / step) + 2;
  int k = 1;
  while (count / k > 14) ++k;
  return k;
}

QList<RulerTick> rulerTicks(int totalPixels, int startPixel, int endPixel, double length) {
  QList<RulerTick> ticks;
  if (totalPixels <= 0) return ticks;
  int start = std::clamp(startPixel, 0, totalPixels);
  int end = std::clamp(endPixel, 0, totalPixels);
  if (start >= end) {
    start = 0;
    end = totalPixels;
  }
  const int span = std::max(end - start, 1);
  const int step = rulerMajorStep(span, length);
  const int labelEvery = rulerLabelEvery(span, step);
  const int minorStep = std::max(step / 5, 1);
  auto add = [&](int v, bool major) {
    if (v < 0 || v > totalPixels || v < start || v > end) return;
    RulerTick t;
    t.value = v;
    t.position = double(v - start) / span * length;
    t.major = major;
    // Counted from pixel 0, so labels keep their values when the visible range moves.
    t.labelled = major && (v / step) % labelEvery == 0;
    ticks << t;
  };
  // Rounds up to a multiple of step: 130 at step 50 starts at 150.
  const int first = (start + step - 1) / step * step;
  for (qint64 v = first; v <= end; v += step) {
    add(int(v), true);
    for (qint64 u = v + minorStep; u < v + step && u <= end; u += minorStep) {
      if (u > start) add(int(u), false);
    }
  }
  return ticks;
}

RulerBands rulerBands(double depth) {
  const double d = std::max(depth - 2, 0.0);
  RulerBands b;
  // The inner minimum keeps the lower bound from passing d on a shallow ruler.
  b.band = std::clamp(0.38 * depth, std::min(d, 10.0), d);
  b.tickRoom = std::max(depth - b.band, 0.0);
  return b;
}

double rulerLabelOffset(const RulerBands& b, double textHeight) {
  return std::clamp((b.band - 3 - textHeight) / 2 + 3, 3.0, std::max(b.band - textHeight, 3.0));
}

double rulerHorizontalLabelLeft(double position, double textWidth, double width) {
  return std::clamp(position - textWidth / 2, 0.0, std::max(width - textWidth, 0.0));
}

double rulerVerticalLabelAnchor(double position, double textWidth, double height) {
  // Too near the top to centre: position 10 with text 30 starts at 40.
  if (position < textWidth / 2) return position + textWidth;
  const double centred = position + textWidth / 2;
  if (centred > height - 3) return std::max(std::min(position, height - 3), textWidth);
  return centred;
}

QList<QPair<double, double>> dashSegments(double length) {
  QList<QPair<double, double>> dashes;
  // The last dash is cut at the end: length 27 ends with 24 to 27.
  for (double a = 0; a < length; a += 12) dashes << qMakePair(a, std::min(a + 6, length));
  return dashes;
}

}  // namespace zv
