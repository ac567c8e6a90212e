/*
 * Paints the name and one row of details under it, moving x to the right so that each item starts
 * after the measured width of the one before. The painter's pen, font and opacity stay changed, so
 * a caller that needs the old ones saves them first.
 */
#include "page/component/project_pane/project_card_info_paint.h"

#include <QPainter>

#include <algorithm>

#include "constants/theme.h"
#include "page/component/face_cluster/person_glyph.h"
#include "utils/small/date_format_util.h"

namespace zv {

void paintProjectCardInfo(QPainter& p, const QRectF& info, double k, const QString& name, qint64 photos,
                          qint64 persons, qint64 createdAtMs) {
  p.setPen(Qt::white);
  p.setFont(theme::font(14 * k, 500));
  const double nameHeight = p.fontMetrics().height();
  p.drawText(QRectF(info.left(), info.top(), info.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(name, Qt::ElideRight, int(info.width())));
  p.setOpacity(0.5);
  p.setFont(theme::font(12 * k));
  const double rowTop = info.top() + nameHeight + 10 * k;
  // At least as high as the photo glyph, and higher when the font needs it, so that glyphs and
  // digits share one middle line.
  const double rowHeight = std::max(14 * k, double(p.fontMetrics().height()));
  const double mid = rowTop + rowHeight / 2;
  double x = info.left();
  paintPhotoGlyph(p, QPointF(x + 7 * k, mid), 14 * k, Qt::white);
  x += 14 * k + 5 * k;
  const QString images = QString::number(photos);
  p.drawText(QRectF(x, rowTop, 60 * k, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, images);
  x += p.fontMetrics().horizontalAdvance(images) + 15 * k;
  // The box is 24 wide but x moves on by 12, as the box starts 6 early. With k = 1 and x = 50 it
  // covers 44 to 74 less 6, that is 44 to 68, and the count starts at 67.
  paintPersonGlyph(p, QRectF(x - 6 * k, mid - 12 * k, 24 * k, 24 * k), Qt::white);
  x += 12 * k + 5 * k;
  const QString people = QString::number(persons);
  p.drawText(QRectF(x, rowTop, 60 * k, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, people);
  x += p.fontMetrics().horizontalAdvance(people) + 10 * k;
  p.setFont(theme::font(10 * k));
  // The age gets what the counts leave, so longer counts elide it sooner.
  const QRectF age(x, rowTop, info.right() - x, rowHeight);
  p.drawText(age, Qt::AlignRight | Qt::AlignVCenter,
             p.fontMetrics().elidedText(DateFormatUtil::format(createdAtMs), Qt::ElideRight, int(age.width())));
}

}  // namespace zv
