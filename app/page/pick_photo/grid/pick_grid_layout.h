// Where the cells of the pick grid go: c = max(1, width / thumbnail size)
// columns with 15 pixels around and between cells; square cells, or a
// masonry of cells as high as each photo's shape asks, each placed in the
// shortest column.
#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace zv {

inline constexpr double kPickGridGap = 15;
inline constexpr double kPickGridDockMargin = 40;

struct PickGridLayout {
  int columns = 1;
  double cellWidth = 0;
  QList<QRectF> cells;  // in photo order
  double contentHeight = 0;
};

int pickGridColumns(double width, int thumbnailSize);
double pickGridCellWidth(double width, int columns);
// [layout] 1 square, 0 masonry; [sizes] the photos' sizes; the bottom
// margin grows by 40 while the dock shows.
PickGridLayout pickGridLayout(double width, int thumbnailSize, int layout, const QList<QSizeF>& sizes,
                              bool dockVisible);

}  // namespace zv
