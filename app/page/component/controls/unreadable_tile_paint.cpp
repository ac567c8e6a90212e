#include "page/component/controls/unreadable_tile_paint.h"

#include <QFontMetrics>
#include <QPainter>

namespace zv {

void paintUnreadableTile(QPainter& p, const QRectF& tile, const QString& fileName) {
  p.save();
  p.fillRect(tile, QColor(0, 0, 0, 140));
  QFont font = p.font();
  font.setPixelSize(12);
  p.setFont(font);
  const QFontMetrics fm(font);
  const double line = fm.height();
  const QRectF inside = tile.adjusted(4, 0, -4, 0);
  const double top = tile.center().y() - line;
  p.setPen(QColor(255, 255, 255, 150));
  p.drawText(QRectF(inside.left(), top, inside.width(), line), Qt::AlignCenter, QStringLiteral("无法加载"));
  font.setPixelSize(10);
  p.setFont(font);
  p.setPen(QColor(255, 255, 255, 110));
  // A name too long for one line takes a second, broken anywhere, before
  // it is cut: a small tile would otherwise show only "DSC_…jpg".
  const QFontMetrics small(font);
  const int width = int(inside.width());
  const bool fits = small.horizontalAdvance(fileName) <= width;
  const QString name = fits ? fileName : small.elidedText(fileName, Qt::ElideMiddle, 2 * width - small.averageCharWidth());
  // Room for two lines of Chinese, whose fallback font stands taller than
  // the font's own line.
  p.drawText(QRectF(inside.left(), top + line, inside.width(), 3.0 * small.height()),
             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, name);
  p.restore();
}

}  // namespace zv
