/*
 * Draws a print sheet in two passes, paper and cells first and the guides last, so that no tile
 * covers a guide. The tile painter puts back the clip and transform it changed, which lets the
 * outline and the next cell use sheet coordinates again. Zoom is up to the caller, through the
 * painter's own transform.
 */
#include "page/portrait_matting/id_photo/id_photo_layout_sheet_painter.h"

#include <QList>
#include <QPainter>

#include <cmath>

namespace zv {

void paintIdPhotoTileInRect(QPainter& p, const QRectF& cell, const QImage& tile, bool turned) {
  if (cell.isEmpty() || tile.isNull()) return;
  p.save();
  // Set before the turn below, while the painter still uses the cell's coordinates.
  p.setClipRect(cell);
  if (!turned) {
    p.drawImage(cell, tile);
  } else {
    // A quarter turn clockwise: the tile's top edge runs down the cell's right side.
    p.translate(cell.topRight());
    p.rotate(90);
    // Width and height swap because the axes are turned: for a 30 x 20 cell at (10, 20) the origin
    // is (40, 20), x runs down 20 and y runs left 30, ending at (10, 40).
    p.drawImage(QRectF(0, 0, cell.height(), cell.width()), tile);
  }
  p.restore();
}

void paintIdPhotoLayoutSheet(QPainter& p, const IdPhotoLayoutGeometry& g, const QImage& tile, bool cropLines) {
  const QRectF sheet(0, 0, g.paperWidthPx, g.paperHeightPx);
  p.fillRect(sheet, Qt::white);
  const int tileW = g.tileWidth(), tileH = g.tileHeight();
  for (const QPoint& o : g.origins) {
    const QRectF cell(o, QSizeF(tileW, tileH));
    p.fillRect(cell, QColor(240, 240, 240));
    paintIdPhotoTileInRect(p, cell, tile, g.photoRotated);
    // Cosmetic pens: a guide stays one screen pixel wide at any zoom.
    p.setPen(QPen(QColor(216, 216, 216), 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  if (!cropLines) return;
  QList<int> xs, ys;
  // Cells that touch share an edge, and it is listed once: width 20 at x 10 and 30 gives 10, 30,
  // 50.
  for (const QPoint& o : g.origins) {
    for (int x : {o.x(), o.x() + tileW}) {
      if (!xs.contains(x)) xs << x;
    }
    for (int y : {o.y(), o.y() + tileH}) {
      if (!ys.contains(y)) ys << y;
    }
  }
  p.setPen(QPen(QColor(200, 200, 200), 0));
  for (int x : xs) p.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, g.paperHeightPx));
  for (int y : ys) p.drawLine(QPointF(0, y + 0.5), QPointF(g.paperWidthPx, y + 0.5));
}

}  // namespace zv
