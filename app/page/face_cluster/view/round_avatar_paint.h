// The painting shared by the round tiles of persons and scenes.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace zv::fc {

// Fills [circle] faintly and draws [image] cover-fitted inside it; false
// when there is no image to draw.
bool fcPaintRoundImage(QPainter& p, const QRectF& circle, const QImage& image);
// A small count badge on the lower right of [circle].
void fcPaintCircleBadge(QPainter& p, const QRectF& circle, const QString& text);

}  // namespace zv::fc
