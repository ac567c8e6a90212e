// The star rating badge in a corner of a photo: as many filled amber stars
// as the rating (icon size px, 1 px apart) on a dark translucent rounded box.
#pragma once

#include <QPointF>
#include <QSizeF>

class QPainter;

namespace zv::ogp {

// The badge's size; empty for a rating below 1.
QSizeF ogpStarCornerBadgeSize(int rating, double iconSize = 9);
void ogpPaintStarCornerBadge(QPainter& painter, QPointF topLeft, int rating, double iconSize = 9);

}  // namespace zv::ogp
