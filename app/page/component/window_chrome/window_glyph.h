// The window-button glyphs (minimise, maximise, restore, close), drawn with
// QPainter in place of the Windows icon font's U+E921, U+E922, U+E923, U+E8BB;
// gridView stands in for U+F0E2 (four squares), download for U+E896.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>

namespace zv {

enum class WindowGlyph { minimize, maximize, restore, close, chevronRight, chevronDown, gridView, download };

// Draws [glyph] at [size] pixels centred in [box].
void paintWindowGlyph(QPainter& painter, WindowGlyph glyph, const QRectF& box, double size, const QColor& color);
// [glyph] as a button icon of [size] logical pixels.
QIcon windowGlyphIcon(WindowGlyph glyph, int size, const QColor& color);

}  // namespace zv
