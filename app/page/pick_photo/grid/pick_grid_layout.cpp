/*
 * Computes the grid's geometry from plain numbers. Column count and cell width come first. Each
 * photo then goes to a column in turn, whose running top moves down by the cell's height and a
 * gap.
 */
#include "page/pick_photo/grid/pick_grid_layout.h"

#include <algorithm>
#include <cmath>

namespace zv {

int pickGridColumns(double width, int thumbnailSize) {
  if (thumbnailSize <= 0) return 1;
  return std::max(1, int(std::floor(width / thumbnailSize)));
}

double pickGridCellWidth(double width, int columns) {
  return std::max(1.0, (width - (columns + 1) * kPickGridGap) / columns);
}

PickGridLayout pickGridLayout(double width, int thumbnailSize, int layout, const QList<QSizeF>& sizes,
                              bool dockVisible) {
  PickGridLayout out;
  out.columns = pickGridColumns(width, thumbnailSize);
  out.cellWidth = pickGridCellWidth(width, out.columns);
  const double w = out.cellWidth;
  QList<double> tops(out.columns, kPickGridGap);
  for (const QSizeF& size : sizes) {
    double h = w;
    // A 4000 x 6000 photo in a 300 wide cell gets 450; one without a size stays square.
    if (layout == 0 && size.width() > 0 && size.height() > 0) h = w * size.height() / size.width();
    int column = 0;
    if (layout == 1) {
      column = int(out.cells.size() % out.columns);
    } else {
      // Ties go to the leftmost column.
      column = int(std::min_element(tops.begin(), tops.end()) - tops.begin());
    }
    const double x = kPickGridGap + column * (w + kPickGridGap);
    out.cells << QRectF(x, tops[column], w, h);
    tops[column] += h + kPickGridGap;
    if (layout == 1 && column == out.columns - 1) {
      const double rowEnd = tops[column];
      std::fill(tops.begin(), tops.end(), rowEnd);
    }
  }
  // The tops already include the gap below the last cell.
  const double bottom = sizes.isEmpty() ? kPickGridGap : *std::max_element(tops.begin(), tops.end());
  out.contentHeight = bottom + (dockVisible ? kPickGridDockMargin : 0);
  return out;
}

}  // namespace zv
