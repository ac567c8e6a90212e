/*
 * Draws each window-button glyph as strokes in a square centred in a box, and makes icons from the
 * same drawing. The icon function paints onto a transparent pixmap through the paint function, so
 * both share one set of shapes. The painter's state is saved first and restored last, so the
 * caller's pen, brush and hints survive.
 */
#include "page/component/window_chrome/window_glyph.h"

#include <QPixmap>

namespace zv {

void paintWindowGlyph(QPainter& p, WindowGlyph glyph, const QRectF& box, double size, const QColor& color) {
  p.save();
  // Shapes made only of level and upright lines stay without antialiasing, which would blur their
  // one-pixel strokes; diagonals and rounded corners need it.
  p.setRenderHint(QPainter::Antialiasing, glyph == WindowGlyph::close || glyph == WindowGlyph::chevronRight ||
                                              glyph == WindowGlyph::chevronDown || glyph == WindowGlyph::download ||
                                              glyph == WindowGlyph::gridView);
  QPen pen(color, 1.0);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QRectF g(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
  switch (glyph) {
    case WindowGlyph::minimize:
      p.drawLine(QPointF(g.left(), g.center().y() + 0.5), QPointF(g.right(), g.center().y() + 0.5));
      break;
    case WindowGlyph::maximize:
      // A pen is centred on its path, so the half-pixel inset keeps the outline inside the square:
      // at size 10 it runs from 0.5 to 9.5.
      p.drawRect(g.adjusted(0.5, 0.5, -0.5, -0.5));
      break;
    case WindowGlyph::restore: {
      // The shift between the two windows: 2.2 at size 10, leaving a front square of 6.8. The back
      // window is an open line, so its hidden edges do not cross the front one.
      const double d = size * 0.22;
      p.drawRect(QRectF(g.left() + 0.5, g.top() + d + 0.5, size - d - 1, size - d - 1));
      p.drawPolyline(QPolygonF({QPointF(g.left() + d + 0.5, g.top() + d), QPointF(g.left() + d + 0.5, g.top() + 0.5),
                                QPointF(g.right() - 0.5, g.top() + 0.5), QPointF(g.right() - 0.5, g.bottom() - d - 0.5),
                                QPointF(g.right() - d, g.bottom() - d - 0.5)}));
      break;
    }
    case WindowGlyph::close:
      p.drawLine(g.topLeft(), g.bottomRight());
      p.drawLine(g.topRight(), g.bottomLeft());
      break;
    case WindowGlyph::chevronRight:
      p.drawPolyline(QPolygonF({QPointF(g.left() + size * 0.3, g.top()), QPointF(g.left() + size * 0.75, g.center().y()),
                                QPointF(g.left() + size * 0.3, g.bottom())}));
      break;
    case WindowGlyph::chevronDown:
      p.drawPolyline(QPolygonF({QPointF(g.left(), g.top() + size * 0.3), QPointF(g.center().x(), g.top() + size * 0.75),
                                QPointF(g.right(), g.top() + size * 0.3)}));
      break;
    case WindowGlyph::download: {
      QPen heavy(color, qMax(1.0, size / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      p.setPen(heavy);
      const double cx = g.center().x();
      p.drawLine(QPointF(cx, g.top()), QPointF(cx, g.top() + size * 0.68));
      p.drawPolyline(QPolygonF({QPointF(cx - size * 0.3, g.top() + size * 0.4), QPointF(cx, g.top() + size * 0.7),
                                QPointF(cx + size * 0.3, g.top() + size * 0.4)}));
      p.drawLine(QPointF(g.left() + size * 0.1, g.bottom()), QPointF(g.right() - size * 0.1, g.bottom()));
      break;
    }
    case WindowGlyph::gridView: {
      // The stroke follows the size so the 21-pixel rail glyph reads as heavy as the icon set.
      const double stroke = qMax(1.0, size / 14.0);
      QPen grid(color, stroke);
      p.setPen(grid);
      const double gap = size * 0.16;
      // Two cells, the gap and one stroke fill the size: at 21 the stroke is 1.5, the gap 3.36 and
      // a cell 8.07.
      const double cell = (size - gap - stroke) / 2;
      for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
          const QPointF at(g.left() + stroke / 2 + col * (cell + gap), g.top() + stroke / 2 + row * (cell + gap));
          p.drawRoundedRect(QRectF(at, QSizeF(cell, cell)), size * 0.08, size * 0.08);
        }
      }
      break;
    }
  }
  p.restore();
}

QIcon windowGlyphIcon(WindowGlyph glyph, int size, const QColor& color) {
  const qreal ratio = 2.0;  // sharp on high-density screens; Qt scales it down elsewhere
  QPixmap pixmap(qRound(size * ratio), qRound(size * ratio));
  pixmap.fill(Qt::transparent);
  // Set before the painter opens, so drawing uses logical units: a 16-pixel icon is painted from 0
  // to 16 on 32 real pixels.
  pixmap.setDevicePixelRatio(ratio);
  QPainter p(&pixmap);
  paintWindowGlyph(p, glyph, QRectF(0, 0, size, size), size - 2, color);
  p.end();
  return QIcon(pixmap);
}

}  // namespace zv
