/*
 * Draws the five line glyphs and packs them into icons. userMenuIcon asks render for one
 * transparent pixmap per pixel ratio and state; render prepares the pen and an empty brush, then
 * hands the painter to paintGlyph, which only adds shapes. Coordinates are logical pixels scaled
 * from the icon size, so one drawing serves each resolution.
 */
#include "page/app/user_menu_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace zv {

namespace {

void paintGlyph(QPainter& p, UserMenuGlyph glyph, double s) {
  // At s = 16 the box runs from 1.92 to 14.08. The margin keeps the round caps, half a pen width
  // outside the path, within the pixmap.
  const double m = s * 0.12;  // inner margin
  const QRectF box(m, m, s - 2 * m, s - 2 * m);
  switch (glyph) {
    case UserMenuGlyph::invite: {  // a ticket with a perforation
      QPainterPath ticket;
      ticket.addRoundedRect(box.adjusted(0, s * 0.12, 0, -s * 0.12), s * 0.08, s * 0.08);
      p.drawPath(ticket);
      const double x = box.left() + box.width() * 0.62;
      // At s = 16 the dashes start at y = 5.12, 7.36 and 9.6, each 0.96 long; the next start,
      // 11.84, is past the limit of 11.52, so they stay inside the ticket outline.
      for (double y = box.top() + s * 0.2; y < box.bottom() - s * 0.16; y += s * 0.14)
        p.drawLine(QPointF(x, y), QPointF(x, y + s * 0.06));
      break;
    }
    case UserMenuGlyph::settings: {  // a gear: ring with eight teeth
      const QPointF c = box.center();
      const double outer = box.width() / 2, inner = outer * 0.62;
      for (int i = 0; i < 8; ++i) {
        const double a = qDegreesToRadians(45.0 * i);
        p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * inner, c + QPointF(std::cos(a), std::sin(a)) * outer);
      }
      p.drawEllipse(c, inner, inner);
      p.drawEllipse(c, inner * 0.42, inner * 0.42);
      break;
    }
    case UserMenuGlyph::officialSite: {  // a house
      const double l = box.left(), r = box.right(), t = box.top(), b = box.bottom(), cx = box.center().x();
      p.drawPolyline(
          QPolygonF({QPointF(l, t + box.height() * 0.45), QPointF(cx, t), QPointF(r, t + box.height() * 0.45)}));
      p.drawPolyline(
          QPolygonF({QPointF(l + box.width() * 0.15, t + box.height() * 0.32), QPointF(l + box.width() * 0.15, b),
                     QPointF(r - box.width() * 0.15, b), QPointF(r - box.width() * 0.15, t + box.height() * 0.32)}));
      p.drawRect(QRectF(cx - box.width() * 0.12, b - box.height() * 0.35, box.width() * 0.24, box.height() * 0.35));
      break;
    }
    case UserMenuGlyph::about: {  // "i" in a circle
      const QPointF c = box.center();
      p.drawEllipse(box);
      p.drawLine(QPointF(c.x(), c.y() - s * 0.04), QPointF(c.x(), c.y() + s * 0.22));
      p.save();
      // The dot is the one filled shape here; save and restore bring the empty brush back
      // afterwards.
      p.setBrush(p.pen().color());
      p.drawEllipse(QPointF(c.x(), c.y() - s * 0.17), s * 0.03, s * 0.03);
      p.restore();
      break;
    }
    case UserMenuGlyph::logout: {  // an open door frame and an arrow leaving it
      const double l = box.left(), t = box.top(), b = box.bottom();
      p.drawPolyline(QPolygonF(
          {QPointF(l + box.width() * 0.5, t), QPointF(l, t), QPointF(l, b), QPointF(l + box.width() * 0.5, b)}));
      const double y = box.center().y();
      p.drawLine(QPointF(l + box.width() * 0.32, y), QPointF(box.right(), y));
      p.drawPolyline(QPolygonF({QPointF(box.right() - s * 0.2, y - s * 0.2), QPointF(box.right(), y),
                                QPointF(box.right() - s * 0.2, y + s * 0.2)}));
      break;
    }
  }
}

QPixmap render(UserMenuGlyph glyph, const QColor& color, int size, double dpr) {
  QPixmap pm(QSize(size, size) * dpr);
  // Must be set before the painter starts: it makes the painter scale logical units, so size 16 at
  // ratio 2 fills 32 device pixels.
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The stroke grows with the icon, 28 giving 2.0, but is held at 1.0 for sizes below 14.
  p.setPen(QPen(color, qMax(1.0, size / 14.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  paintGlyph(p, glyph, size);
  return pm;
}

}  // namespace

QIcon userMenuIcon(UserMenuGlyph glyph, const QColor& color, int size) {
  QIcon icon;
  for (double dpr : {1.0, 2.0}) {
    icon.addPixmap(render(glyph, color, size, dpr), QIcon::Normal);
    QColor dim = color;
    dim.setAlphaF(color.alphaF() * 0.4f);
    // With its own disabled pixmap the icon does not fall back to the greyed version Qt would
    // derive from the normal one.
    icon.addPixmap(render(glyph, dim, size, dpr), QIcon::Disabled);
  }
  return icon;
}

}  // namespace zv
