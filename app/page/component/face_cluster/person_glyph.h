// The head-and-shoulders glyph of the face-clustering placeholders.
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace zv {

// Draws the glyph at half the shorter side of [area], centred, in [colour].
void paintPersonGlyph(QPainter& p, const QRectF& area, QColor colour);

}  // namespace zv
