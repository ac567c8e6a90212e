// A face cut square from its photo, with some room around the box, for the
// avatars of persons and target persons.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>


namespace zv {

// The square around [box] (photo pixels) grown by a third of its side on
// each edge, clipped to the photo and scaled to [edge]; null when the photo
// cannot be read or the square misses it.
QImage fcFaceSquare(const QString& photoPath, const QRectF& box, int edge);

}  // namespace zv
