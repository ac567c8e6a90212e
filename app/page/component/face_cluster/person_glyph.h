// The glyphs of the face-clustering placeholders: a head and shoulders, and
// a photo (a frame with a hill and a sun).
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace zv {

// Draws the glyph at half the shorter side of [area], centred, in [colour].
void paintPersonGlyph(QPainter& p, const QRectF& area, QColor colour);
// Draws a photo glyph [size] wide, centred on [centre], in [colour].
void paintPhotoGlyph(QPainter& p, const QPointF& centre, double size, QColor colour);

}  // namespace zv
