// The layout dialog's picture of a sheet, in sheet pixels: white paper,
// each cell light grey with the tile stretched in (turned a quarter turn
// clockwise when the layout turns the photos) and a grey outline, and the
// cutting guides across the whole sheet at every distinct cell edge.
#pragma once

#include <QImage>
#include <QRectF>

#include "data/id_photo/id_photo_print_layout.h"

class QPainter;

namespace zv {

void paintIdPhotoLayoutSheet(QPainter& p, const IdPhotoLayoutGeometry& geometry, const QImage& tile, bool cropLines);
// Nothing for an empty cell or image; clipped to the cell.
void paintIdPhotoTileInRect(QPainter& p, const QRectF& cell, const QImage& tile, bool turned);

}  // namespace zv
