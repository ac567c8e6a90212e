/*
 * Draws the whole button in paintEvent, without the QPushButton painting, from vector strokes
 * placed around the widget's centre. The glyph given at construction picks the shape and also
 * whether the button reacts to the pointer.
 */
#include "page/pick_photo/share/share_glyph_button.h"

#include <QPainter>

namespace zv {

ShareGlyphButton::ShareGlyphButton(Glyph glyph, QWidget* parent) : QPushButton(parent), glyph_(glyph) {
  setAttribute(Qt::WA_Hover);
  setFlat(true);
  // The link glyph keeps the plain cursor, and paintEvent gives it no hover patch either.
  if (glyph_ != Glyph::link) setCursor(Qt::PointingHandCursor);
}

void ShareGlyphButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (glyph_ != Glyph::link && underMouse() && isEnabled()) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 26));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
  }
  // The disabled state wins over the glyph's own colour: 77 of 255 is about 30% white.
  const QColor ink = !isEnabled() ? QColor(255, 255, 255, 77) : glyph_ == Glyph::link ? QColor(0xA1, 0xA7, 0xA8) : Qt::white;
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const QPointF c = QRectF(rect()).center();
  switch (glyph_) {
    case Glyph::share: {
      // Three joined dots.
      const QPointF a = c + QPointF(5, -6), b = c + QPointF(-5, 0), d = c + QPointF(5, 6);
      p.drawLine(a, b);
      p.drawLine(b, d);
      p.setBrush(ink);
      for (const QPointF& pt : {a, b, d}) p.drawEllipse(pt, 2.6, 2.6);
      break;
    }
    case Glyph::link: {
      // Two interlocked links, turned.
      p.translate(c);
      p.rotate(-45);
      p.drawRoundedRect(QRectF(-8.5, -3.5, 10, 7), 3.5, 3.5);
      // In turned coordinates the pills span -8.5 to 1.5 and -1.5 to 8.5, so they overlap by 3.
      p.drawRoundedRect(QRectF(-1.5, -3.5, 10, 7), 3.5, 3.5);
      break;
    }
    case Glyph::copy: {
      // A sheet over another.
      p.drawPolyline(QPolygonF({c + QPointF(-6, 3), c + QPointF(-6, -6), c + QPointF(3, -6)}));
      p.drawRoundedRect(QRectF(c.x() - 2.5, c.y() - 2.5, 9, 9), 1.5, 1.5);
      break;
    }
  }
}

}  // namespace zv

#include "moc_share_glyph_button.cpp"
