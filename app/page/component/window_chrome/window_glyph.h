// The window-button glyphs (minimise, maximise, restore, close), drawn with
// QPainter in place of the Windows icon font's U+E921, U+E922, U+E923, U+E8BB;
// gridView stands in for U+F0E2 (four squares).
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace zv {

enum class WindowGlyph { minimize, maximize, restore, close, chevronRight, gridView };

// Draws [glyph] at [size] pixels centred in [box].
void paintWindowGlyph(QPainter& painter, WindowGlyph glyph, const QRectF& box, double size, const QColor& color);

}  // namespace zv
