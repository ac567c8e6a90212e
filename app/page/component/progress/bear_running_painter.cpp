/*
 * Draws one frame of the bear from a phase alone, with no state between calls, so the same phase
 * gives the same picture. The still image is the frame at phase 0, drawn by the same function.
 */
#include "page/component/progress/bear_running_painter.h"

#include <QPainterPath>
#include <QtMath>

#include "constants/theme.h"

namespace zv {

namespace {

const QColor kFur(0xC2, 0x8A, 0x52);
const QColor kFurDark(0x8F, 0x5F, 0x33);
const QColor kMuzzle(0xF0, 0xD2, 0xA8);

// The origin moves to the hip before the turn, so the leg swings about its top end.
void leg(QPainter& p, QPointF hip, double angleDeg, double length, double width, const QColor& c) {
  p.save();
  p.translate(hip);
  p.rotate(angleDeg);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(-width / 2, 0, width, length), width / 2, width / 2);
  p.restore();
}

}  // namespace

void paintRunningBear(QPainter& p, const QRectF& box, double phase) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  const double s = box.width() / 100.0;  // drawn on a 100 x 100 grid
  p.scale(s, box.height() / 100.0);
  p.setPen(Qt::NoPen);

  const double t = phase * 2 * M_PI;
  const double bob = -2.5 * qAbs(qSin(t));  // body rises twice per stride

  // Ground dashes sliding backwards.
  p.setBrush(theme::white(0.18));
  for (int i = 0; i < 4; ++i) {
    // The remainder wraps dashes that leave on the left: at phase 0 the four stand at 90, 0, 30
    // and 60.
    double x = std::fmod(100.0 - phase * 100.0 + i * 30.0, 120.0) - 10.0;
    p.drawRoundedRect(QRectF(x, 82, 12, 2.2), 1.1, 1.1);
  }

  // Shifted only after the dashes are drawn, so the ground stays level while the bear rises.
  p.translate(0, bob);
  // Legs with the same sign form diagonal pairs; at phase 0.25 they stand at 28 and -28 degrees.
  const double swing = 28.0 * qSin(t);
  // Far legs first, darker.
  leg(p, QPointF(36, 60), swing, 20, 9, kFurDark);
  leg(p, QPointF(64, 60), -swing, 20, 9, kFurDark);
  // Body.
  p.setBrush(kFur);
  p.drawEllipse(QRectF(24, 42, 52, 30));
  // Tail.
  p.drawEllipse(QRectF(19, 48, 9, 9));
  // Near legs.
  leg(p, QPointF(40, 62), -swing, 19, 10, kFur);
  leg(p, QPointF(68, 62), swing, 19, 10, kFur);
  // Head with ears, muzzle, eye and nose.
  p.setBrush(kFur);
  p.drawEllipse(QRectF(62, 28, 26, 24));
  p.drawEllipse(QRectF(64, 24, 9, 9));
  p.drawEllipse(QRectF(78, 24, 9, 9));
  p.setBrush(kMuzzle);
  p.drawEllipse(QRectF(78, 38, 14, 11));
  p.setBrush(QColor(0x2A, 0x1A, 0x10));
  p.drawEllipse(QRectF(76, 34, 3.6, 3.6));
  p.drawEllipse(QRectF(88, 39, 4.4, 3.6));
  p.restore();
}

QImage staticBearImage(int size, double devicePixelRatio) {
  const int px = qMax(1, qRound(size * devicePixelRatio));
  QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
  img.fill(theme::kBearBackground);
  QPainter p(&img);
  paintRunningBear(p, QRectF(0, 0, px, px), 0.0);
  p.end();
  // Set only after painting: with a ratio of 2 set earlier, the painter would scale the box, which
  // is already in pixels.
  img.setDevicePixelRatio(devicePixelRatio);
  return img;
}

}  // namespace zv
