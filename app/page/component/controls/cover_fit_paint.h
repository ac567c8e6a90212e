#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

namespace zv {

// Draws [image] scaled to cover [target], its middle kept and the rest cut.
void paintImageCovered(QPainter& p, const QImage& image, const QRectF& target);

}  // namespace zv
