/*
 * Strokes the roster's line glyphs as vector shapes and wraps one of them in a push button.
 * paintGprGlyph() places its points as fractions of a square fitted into the given box, so one set
 * of numbers serves any size, and it leaves the painter as it found it. The button lets its base
 * class paint first, style sheet included, then has the same function stroke the glyph over the
 * middle.
 */
#include "page/component/group_photo_roster/gpr_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace zv {

void paintGprGlyph(QPainter& p, GprGlyph glyph, const QRectF& box, const QColor& colour) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The shorter side sets the square, so a wide box doesn't stretch the glyph: 30 by 20 gives s =
  // 20, inset by 5 at the left and right.
  const double s = std::min(box.width(), box.height());
  const QRectF r(box.center() - QPointF(s / 2, s / 2), QSizeF(s, s));
  // The floor of 1.2 keeps small glyphs from fading to hairlines; it holds up to a side of 14.4,
  // while a side of 24 gives 2.
  QPen pen(colour, std::max(1.2, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
    case GprGlyph::search: {
      const QRectF lens(r.left() + s * 0.12, r.top() + s * 0.12, s * 0.56, s * 0.56);
      p.drawEllipse(lens);
      // The lens has radius 0.28 s, and 0.2 s on both axes is about 0.283 s along the diagonal, so
      // the handle starts at the rim, not inside the glass.
      p.drawLine(lens.center() + QPointF(s * 0.2, s * 0.2), r.bottomRight() - QPointF(s * 0.1, s * 0.1));
      break;
    }
    case GprGlyph::close:
      p.drawLine(r.topLeft() + QPointF(s * 0.28, s * 0.28), r.bottomRight() - QPointF(s * 0.28, s * 0.28));
      p.drawLine(r.topRight() + QPointF(-s * 0.28, s * 0.28), r.bottomLeft() + QPointF(s * 0.28, -s * 0.28));
      break;
    case GprGlyph::person: {
      p.drawEllipse(QRectF(r.left() + s * 0.33, r.top() + s * 0.1, s * 0.34, s * 0.34));
      QPainterPath body;
      body.moveTo(r.left() + s * 0.14, r.bottom() - s * 0.08);
      body.cubicTo(r.left() + s * 0.16, r.top() + s * 0.52, r.right() - s * 0.16, r.top() + s * 0.52,
                   r.right() - s * 0.14, r.bottom() - s * 0.08);
      p.drawPath(body);
      break;
    }
    case GprGlyph::bin: {
      p.drawLine(QPointF(r.left() + s * 0.14, r.top() + s * 0.24), QPointF(r.right() - s * 0.14, r.top() + s * 0.24));
      p.drawLine(QPointF(r.left() + s * 0.38, r.top() + s * 0.12), QPointF(r.right() - s * 0.38, r.top() + s * 0.12));
      QPainterPath can;
      can.moveTo(r.left() + s * 0.24, r.top() + s * 0.24);
      can.lineTo(r.left() + s * 0.3, r.bottom() - s * 0.1);
      can.lineTo(r.right() - s * 0.3, r.bottom() - s * 0.1);
      can.lineTo(r.right() - s * 0.24, r.top() + s * 0.24);
      p.drawPath(can);
      p.drawLine(QPointF(r.center().x() - s * 0.08, r.top() + s * 0.4), QPointF(r.center().x() - s * 0.08, r.bottom() - s * 0.26));
      p.drawLine(QPointF(r.center().x() + s * 0.08, r.top() + s * 0.4), QPointF(r.center().x() + s * 0.08, r.bottom() - s * 0.26));
      break;
    }
    case GprGlyph::add:
      p.drawLine(QPointF(r.center().x(), r.top() + s * 0.18), QPointF(r.center().x(), r.bottom() - s * 0.18));
      p.drawLine(QPointF(r.left() + s * 0.18, r.center().y()), QPointF(r.right() - s * 0.18, r.center().y()));
      break;
    case GprGlyph::chevronDown: {
      QPainterPath v;
      v.moveTo(r.left() + s * 0.22, r.top() + s * 0.38);
      v.lineTo(r.center().x(), r.bottom() - s * 0.34);
      v.lineTo(r.right() - s * 0.22, r.top() + s * 0.38);
      p.drawPath(v);
      break;
    }
  }
  p.restore();
}

GprGlyphButton::GprGlyphButton(GprGlyph glyph, double glyphSide, QWidget* parent)
    : QPushButton(parent), glyph_(glyph), side_(glyphSide) {
  setCursor(Qt::PointingHandCursor);
}

void GprGlyphButton::setGlyphColour(const QColor& colour) {
  colour_ = colour;
  update();
}

void GprGlyphButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  QPainter p(this);
  QColor c = colour_;
  // Dims a copy, so colour_ keeps its own alpha for when the button is enabled again.
  if (!isEnabled()) c.setAlphaF(c.alphaF() * 0.35);
  paintGprGlyph(p, glyph_, QRectF(QPointF(0, 0), QSizeF(side_, side_)).translated(rect().center() - QPointF(side_ / 2, side_ / 2)), c);
}

}  // namespace zv

#include "moc_gpr_glyphs.cpp"
