// The shapes drawn in device pixels against Qt's own drawing of them
// under the zoomed painter.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

#include "page/component/viewport/device_pixel_shapes.h"

namespace zv {
namespace {

// Draws on a fresh, opaque background each time, so two frames differ only by what the callback
// painted. The view is set before the callback runs, since the helpers read it from the painter.
QImage deviceShapesFrame(const QTransform& view, const std::function<void(QPainter&)>& draw) {
  QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(60, 90, 120));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setTransform(view);
  draw(p);
  return image;
}

struct DeviceShapesDifference {
  int most = 0;
  int differing = 0;  // pixels more than 2 levels apart
};

// Walks the size of the first image and reads the second at the same positions, so both must be
// equally large.
DeviceShapesDifference deviceShapesCompare(const QImage& a, const QImage& b) {
  DeviceShapesDifference d;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // A pixel counts by its worst colour channel. Alpha is left out: everything is painted over
      // an opaque background, so it stays full.
      const int c = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
      d.most = std::max(d.most, c);
      d.differing += c > 2;
    }
  return d;
}

// Outlines, fills and a textured fill, zoomed in and out and under a
// transform the helpers leave to Qt: what is drawn matches Qt's drawing
// but for edge pixels along curves, which Qt flattens more coarsely under
// a zoom (at most 0.4% of the frame, here a share of the shape's edge).
TEST(DevicePixelShapes, MatchTheZoomedPainterDrawing) {
  QImage texture(40, 40, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) texture.setPixel(x, y, qRgb(x * 6, y * 6, (x * y) % 256));
  // The shapes lie at about 80 to 125 by 50 to 86 units, which all three views keep inside the
  // frame. Zoomed in, the outline's left edge lands at 90 x 4 - 310.5 = 49.5, between whole
  // pixels.
  const struct {
    const char* view;
    QTransform transform;
  } views[] = {
      {"zoomed in", QTransform::fromTranslate(-310.5, -207).scale(4, 4)},
      {"zoomed out", QTransform::fromTranslate(12.25, 8).scale(0.35, 0.35)},
      {"stretched (drawn as given)", QTransform::fromTranslate(5, 5).scale(1.5, 0.75)},
  };
  // The flag picks the helper or Qt's own call; pen, brush and geometry are the same for both.
  const struct {
    const char* shape;
    std::function<void(QPainter&, bool)> draw;
  } shapes[] = {
      {"rounded outline",
       [](QPainter& p, bool device) {
         // The width is in user units, so the helper has to widen the pen itself: 1.5 becomes 6
         // device pixels at a zoom of 4.
         QPen pen(QColor(255, 68, 68), 1.5);
         pen.setJoinStyle(Qt::RoundJoin);
         p.setPen(pen);
         p.setBrush(Qt::NoBrush);
         const QRectF r(90, 60, 30, 26);
         if (device) drawRoundedRectInDevicePixels(p, r, 4);
         else p.drawRoundedRect(r, 4, 4);
       }},
      {"filled label",
       [](QPainter& p, bool device) {
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(0, 0, 0, 140));
         const QRectF r(85, 52, 40, 9);
         if (device) drawRoundedRectInDevicePixels(p, r, 2.5);
         else p.drawRoundedRect(r, 2.5, 2.5);
       }},
      {"partial stroke with round caps",
       [](QPainter& p, bool device) {
         QPen pen(QColor(40, 220, 90), 2);
         pen.setCapStyle(Qt::RoundCap);
         p.setPen(pen);
         QPainterPath path(QPointF(80, 70));
         path.lineTo(100, 58);
         path.cubicTo(110, 58, 118, 66, 118, 80);
         if (device) drawPathInDevicePixels(p, path);
         else p.drawPath(path);
       }},
      {"textured even-odd fill",
       [&texture](QPainter& p, bool device) {
         QBrush brush(texture);
         // The brush has a transform of its own, which the helper must combine with the view. The
         // texture spans 40 x 1.2 = 48 units from (80, 50) and so covers the whole path.
         brush.setTransform(QTransform::fromTranslate(80, 50).scale(1.2, 1.2));
         p.setPen(Qt::NoPen);
         p.setBrush(brush);
         QPainterPath path;
         // Under this rule the inner rectangle is a hole, so the mapped path must keep the fill
         // rule.
         path.setFillRule(Qt::OddEvenFill);
         path.addRoundedRect(QRectF(82, 54, 36, 30), 5, 5);
         path.addRoundedRect(QRectF(95, 62, 20, 16), 3, 3);
         if (device) drawPathInDevicePixels(p, path);
         else p.drawPath(path);
       }},
  };
  for (const auto& v : views) {
    for (const auto& s : shapes) {
      SCOPED_TRACE(std::string(v.view) + ", " + s.shape);
      const QImage qt = deviceShapesFrame(v.transform, [&](QPainter& p) { s.draw(p, false); });
      const QImage mapped = deviceShapesFrame(v.transform, [&](QPainter& p) { s.draw(p, true); });
      // Compared with an empty frame first: two blank drawings would otherwise match and pass.
      EXPECT_GT(deviceShapesCompare(qt, deviceShapesFrame(v.transform, [](QPainter&) {})).most, 40) << "drawn at all";
      const DeviceShapesDifference d = deviceShapesCompare(qt, mapped);
      // 320 x 240 / 250 allows 307 differing pixels.
      EXPECT_LE(d.differing, qt.width() * qt.height() / 250) << "largest channel difference " << d.most;
    }
  }
}

}  // namespace
}  // namespace zv
