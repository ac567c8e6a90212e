/*
 * Turns split settings into cut lines, lays dragged guides over them and cuts the picture into
 * pixel rectangles. Lines pass from splitComputeLines through splitEffectiveLines to
 * splitTileRects, while splitDragGuide edits a list of fractions that the caller keeps between
 * drags. A line with a denominator above 0 is placed by its whole-number ratio, any other by its
 * fraction.
 */
#include "controller/image_split/split_lines.h"

#include "controller/tools/tool_run_hooks.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// n parts need n - 1 lines, so one part gives an empty list.
QList<SplitLine> splitEvenLines(int n) {
  QList<SplitLine> lines;
  for (int i = 1; i < n; ++i) lines.append({double(i) / double(n), i, n});
  return lines;
}

// The pixel of a boundary in a dimension of `size` pixels.
int splitBoundaryPixel(const SplitLine& line, int size) {
  // Multiplying before dividing keeps the cut exact, in 64 bits: thirds of 100 pixels fall on 33
  // and 66.
  if (line.denominator > 0) return int(line.numerator * size / line.denominator);
  // A guide dragged to a whole pixel stays on it despite the fraction's
  // rounding.
  return std::clamp(int(std::floor(line.fraction * double(size) + 1e-7)), 0, size);
}

// Dragged and computed lines may be mixed, so they are ordered by fraction, which both kinds
// carry. Equal boundaries stay in the list; splitTileRects drops the empty tiles between them.
QList<int> splitBoundaries(QList<SplitLine> lines, int size) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const SplitLine& a, const SplitLine& b) { return a.fraction < b.fraction; });
  QList<int> out{0};
  for (const SplitLine& l : lines) out << splitBoundaryPixel(l, size);
  out << size;
  return out;
}

}  // namespace

std::optional<qint64> splitParsePrecisePx(const QString& text) { return toolParseOptionalPositive(text); }

SplitLines splitComputeLines(const SplitSettings& s, int width, int height) {
  SplitLines out;
  if (width < 1 || height < 1) return out;
  if (s.mode == SplitAxisMode::grid) {
    const int r = std::clamp(s.gridRows, 1, 999), c = std::clamp(s.gridCols, 1, 999);
    out.vertical = splitEvenLines(c);
    out.horizontal = splitEvenLines(r);
    out.tileCount = r * c;
    return out;
  }
  // Only the chosen direction gets lines; the other list stays empty.
  QList<SplitLine>& lines = s.mode == SplitAxisMode::vertical ? out.vertical : out.horizontal;
  if (s.kind == SplitKind::equal) {
    const int n = std::clamp(s.stripCount, 1, 999);
    lines = splitEvenLines(n);
    out.tileCount = n;
    return out;
  }
  const auto N = splitParsePrecisePx(s.precisePx);
  // Blank and invalid text both end here, with no lines and a tile count of 0.
  if (!N || *N < 1) return out;
  const qint64 D = s.mode == SplitAxisMode::vertical ? width : height;
  // The strict comparison avoids an empty last strip: 1000 in 3000 gives cuts at 1000 and 2000,
  // while in 3500 it adds one at 3000 and leaves a strip of 500.
  for (qint64 k = 1; k * *N < D; ++k) lines.append({double(k * *N) / double(D), k * *N, D});
  out.tileCount = int(lines.size()) + 1;
  return out;
}

SplitLines splitEffectiveLines(const SplitLines& computed, const std::optional<QList<double>>& manualVertical,
                               const std::optional<QList<double>>& manualHorizontal) {
  SplitLines out = computed;
  const auto apply = [](QList<SplitLine>& lines, const std::optional<QList<double>>& manual) {
    // A dragged list made for another strip count is ignored.
    if (!manual || manual->size() != lines.size()) return;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      // A guide left where the rule put it keeps its exact pixel.
      if (manual->at(i) != lines[i].fraction) lines[i] = {manual->at(i), 0, 0};
    }
  };
  apply(out.vertical, manualVertical);
  apply(out.horizontal, manualHorizontal);
  return out;
}

bool splitDragGuide(std::optional<QList<double>>& manual, const QList<SplitLine>& computed, int index, double delta,
                    int size) {
  if (delta == 0 || computed.isEmpty()) return false;
  if (!manual || manual->size() != computed.size()) {
    // Copying the fractions unchanged lets splitEffectiveLines recognise unmoved guides by exact
    // comparison.
    QList<double> copy;
    for (const SplitLine& l : computed) copy << l.fraction;
    manual = copy;
  }
  if (index < 0 || index >= manual->size()) return false;
  const double onePx = size < 1 ? 1e-6 : 1.0 / double(size);
  QList<double>& m = *manual;
  // For four strips over 1000 pixels, guide 0 may move between 0.001 and 0.499.
  const double low = index == 0 ? onePx : m[index - 1] + onePx;
  const double high = index == m.size() - 1 ? 1.0 - onePx : m[index + 1] - onePx;
  // Neighbours closer than two pixels leave no room: the guide stays put.
  if (low > high) return false;
  m[index] = std::clamp(m[index] + delta, low, high);
  return true;
}

QList<QRect> splitTileRects(const SplitLines& lines, SplitAxisMode mode, int width, int height) {
  QList<QRect> tiles;
  if (width < 1 || height < 1) return tiles;
  const QList<int> xs = mode == SplitAxisMode::horizontal ? QList<int>{0, width} : splitBoundaries(lines.vertical, width);
  const QList<int> ys = mode == SplitAxisMode::vertical ? QList<int>{0, height} : splitBoundaries(lines.horizontal, height);
  for (qsizetype r = 0; r + 1 < ys.size(); ++r)
    for (qsizetype c = 0; c + 1 < xs.size(); ++c) {
      const int x0 = xs[c], x1 = xs[c + 1], y0 = ys[r], y1 = ys[r + 1];
      // Strips narrower than a pixel can come out empty and are left out, so there may be fewer
      // tiles than tileCount.
      if (x1 > x0 && y1 > y0) tiles << QRect(x0, y0, x1 - x0, y1 - y0);
    }
  return tiles;
}

QString splitTileFileName(const QString& sourceFileName, int number) {
  const qsizetype dot = sourceFileName.lastIndexOf(QLatin1Char('.'));
  // A dot at the very start doesn't count as an extension: ".abc" keeps its whole name as the
  // stem.
  const QString stem = dot > 0 ? sourceFileName.left(dot) : sourceFileName;
  return stem + QStringLiteral("_split_") + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')) +
         QStringLiteral(".jpg");
}

}  // namespace zv
