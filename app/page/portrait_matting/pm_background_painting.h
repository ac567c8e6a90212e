// How a background preset is drawn on screen: the swatch, the preview's
// background behind the cut-out, and the transparency checkerboard.
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace zv {

struct PortraitMattingBackgroundPreset;

// Squares of `square` pixels (8 when not positive), at least the longer
// side / 360, the top-left one light, clipped to `box`.
void paintPmCheckerboard(QPainter& p, const QRectF& box, double square, QColor light = Qt::white,
                         QColor dark = QColor(0xCC, 0xCC, 0xCC));
// The square actually used for a box of that size.
double pmCheckerSquare(const QRectF& box, double square);
// The preset's gradient or colour, a checkerboard of `checkerSquare` for
// the transparent one, 0xFF383838 for a preset without either.
void paintPmBackground(QPainter& p, const QRectF& box, const PortraitMattingBackgroundPreset& preset,
                       double checkerSquare);

}  // namespace zv
