// A face cut square from its photo, with some room around the box, for the
// avatars of persons and target persons.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

namespace zv {

// The square around [box] (photo pixels) grown by a third of its side on
// each edge, clipped to the photo and scaled to [edge]; null when the photo
// cannot be read or the square misses it.
QImage fcFaceSquare(const QString& photoPath, const QRectF& box, int edge);

}  // namespace zv

namespace zv {

// The hover preview of a photo: its aspect ratio kept with the shorter side
// 300 (300 by 300 when a size is missing or the height is not positive).
QSize fcHoverPreviewSize(std::optional<int> width, std::optional<int> height);

// A tooltip text that shows the photo at [fcHoverPreviewSize].
QString fcHoverPreviewHtml(const QString& photoPath, std::optional<int> width, std::optional<int> height);

}  // namespace zv
