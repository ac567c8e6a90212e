/*
 * Paints one icon centred in a fixed square, asking currentColor for the colour at each paint so
 * that hovering recolours it.
 */
#include "page/app/icon_hover_button.h"

#include "iconfont/icon_font.h"

#include <QPainter>

namespace zv {

IconHoverButton::IconHoverButton(IconNames icon, double size, const QString& hoveredColor, const QString& color,
                                 QWidget* parent)
    : HoverRepaint(parent), icon_(icon), size_(size), hovered_color_(hoveredColor), color_(color) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(sizeHint());
}

// Rounds up so that a fractional icon fits: a size of 17.5 gives an 18-pixel button, with the icon
// drawn 0.25 pixels in.
QSize IconHoverButton::sizeHint() const { return QSize(qCeil(size_), qCeil(size_)); }

void IconHoverButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(QPointF((width() - size_) / 2, (height() - size_) / 2),
               IconFont::pixmap(icon_, currentColor(), size_, devicePixelRatioF()));
}

}  // namespace zv

#include "moc_icon_hover_button.cpp"
