// The text part of a painted project card: the name, then the photo and
// person counts and the age.
#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace zv {

// Paints into [info] (card pixels): the name in white, elided to the width,
// and under it at half opacity a photo glyph with [photos], a person glyph
// with [persons] and, at the right, the age of [createdAtMs]. [k] scales
// every size from a card 200 wide. Leaves the painter at half opacity.
void paintProjectCardInfo(QPainter& p, const QRectF& info, double k, const QString& name, qint64 photos,
                          qint64 persons, qint64 createdAtMs);

}  // namespace zv
