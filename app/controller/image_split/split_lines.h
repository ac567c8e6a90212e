// The image split tool's cut lines: the settings turned into lines (as
// fractions of the width and height), dragged guides kept between their
// neighbours, and the lines turned into the tiles' pixel rectangles and
// file names.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace zv {

enum class SplitAxisMode { vertical, horizontal, grid };
enum class SplitKind { equal, precise };

struct SplitSettings {
  SplitAxisMode mode = SplitAxisMode::vertical;
  SplitKind kind = SplitKind::equal;
  int stripCount = 4;
  int gridRows = 2;
  int gridCols = 2;
  QString precisePx;  // the pixels-per-strip field as typed
};

// A line at fraction i/n of a dimension of n parts falls exactly on pixel
// floor(i·D/n); `parts` keeps that ratio so that the cut is exact even
// where the fraction rounds (0 for a dragged or other line).
struct SplitLine {
  double fraction = 0;
  qint64 numerator = 0;
  qint64 denominator = 0;
  bool operator==(const SplitLine&) const = default;
};

struct SplitLines {
  int tileCount = 0;
  QList<SplitLine> vertical;    // across the width
  QList<SplitLine> horizontal;  // across the height
  bool operator==(const SplitLines&) const = default;
};

// None when blank; -1 when not an integer of at least 1.
std::optional<qint64> splitParsePrecisePx(const QString& text);
SplitLines splitComputeLines(const SplitSettings& s, int width, int height);
// The computed lines with a dragged list in place of a direction whose
// count it matches.
SplitLines splitEffectiveLines(const SplitLines& computed, const std::optional<QList<double>>& manualVertical,
                               const std::optional<QList<double>>& manualHorizontal);
// Moves guide `index` of one direction by `delta` (fraction), at least one
// pixel from its neighbours and the edges; `manual` starts as the computed
// lines when unset or of another count. False when there is nothing to move.
bool splitDragGuide(std::optional<QList<double>>& manual, const QList<SplitLine>& computed, int index, double delta,
                    int size);
QList<QRect> splitTileRects(const SplitLines& lines, SplitAxisMode mode, int width, int height);
// "<stem>_split_001.jpg", four digits and more past 999.
QString splitTileFileName(const QString& sourceFileName, int number);

}  // namespace zv
