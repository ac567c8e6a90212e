// The running bear, drawn with QPainter in place of the vector animation
// "Bear running" / "State Machine 1". phase 0..1 is one stride.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

namespace zv {

void paintRunningBear(QPainter& painter, const QRectF& box, double phase);

// The still bear (the first frame), on the still image's #101012 ground.
QImage staticBearImage(int size, double devicePixelRatio = 1.0);

}  // namespace zv
