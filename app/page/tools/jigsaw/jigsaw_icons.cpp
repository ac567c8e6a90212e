/*
 * Paints a glyph as thin strokes on a transparent pixmap and returns it as an icon. All shapes
 * share one pen and a 24-unit grid, so they keep the same weight and can be drawn without regard
 * to the final size.
 */
#include "page/tools/jigsaw/jigsaw_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zv::jigsaw {

QIcon jigsawIcon(JigsawGlyph glyph, const QColor& color, int size) {
  // Three times the requested size leaves pixels to spare on dense screens: size 14 gives a 42 ×
  // 42 pixmap, at 1.75 pixels per grid unit.
  const int scale = 3;
  QPixmap pixmap(size * scale, size * scale);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size * scale / 24.0, size * scale / 24.0);  // drawn on a 24 × 24 grid
  // The width is in grid units and scales with the drawing, so at size 14 the line comes out about
  // one pixel thick.
  QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
    case JigsawGlyph::hand: {
      // Four arrows from the middle: the canvas moves.
      p.drawLine(QPointF(12, 3), QPointF(12, 21));
      p.drawLine(QPointF(3, 12), QPointF(21, 12));
      // Each triple is an arrowhead: one barb, the tip, the other barb.
      for (const auto& [a, b, c] : {std::tuple{QPointF(9, 6), QPointF(12, 3), QPointF(15, 6)},
                                    std::tuple{QPointF(9, 18), QPointF(12, 21), QPointF(15, 18)},
                                    std::tuple{QPointF(6, 9), QPointF(3, 12), QPointF(6, 15)},
                                    std::tuple{QPointF(18, 9), QPointF(21, 12), QPointF(18, 15)}}) {
        p.drawPolyline(QPolygonF{a, b, c});
      }
      break;
    }
    case JigsawGlyph::fullView:
      for (const auto& corner : {QPolygonF{{4, 9}, {4, 4}, {9, 4}}, QPolygonF{{15, 4}, {20, 4}, {20, 9}},
                                 QPolygonF{{20, 15}, {20, 20}, {15, 20}}, QPolygonF{{9, 20}, {4, 20}, {4, 15}}})
        p.drawPolyline(corner);
      p.drawRect(QRectF(8.5, 8.5, 7, 7));
      break;
    case JigsawGlyph::replace:
      p.drawPolyline(QPolygonF{{4, 9}, {20, 9}, {16, 5}});
      // The upper arrow turned half round about the centre (12, 12).
      p.drawPolyline(QPolygonF{{20, 15}, {4, 15}, {8, 19}});
      break;
    case JigsawGlyph::remove:
      p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
      p.drawPolyline(QPolygonF{{9, 6.5}, {9.5, 3.5}, {14.5, 3.5}, {15, 6.5}});
      // The can narrows from 12 units at the rim to 9.6 at the foot.
      p.drawPolygon(QPolygonF{{6, 6.5}, {7.2, 20.5}, {16.8, 20.5}, {18, 6.5}});
      p.drawLine(QPointF(10, 10), QPointF(10, 17));
      p.drawLine(QPointF(14, 10), QPointF(14, 17));
      break;
    case JigsawGlyph::rename:
      // A pencil over a baseline.
      p.drawPolygon(QPolygonF{{5, 19}, {5.6, 15.4}, {15.5, 5.5}, {18.5, 8.5}, {8.6, 18.4}});
      p.drawLine(QPointF(13.5, 7.5), QPointF(16.5, 10.5));
      p.drawLine(QPointF(12, 20.5), QPointF(20, 20.5));
      break;
    case JigsawGlyph::lockClosed:
    case JigsawGlyph::lockOpen: {
      p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
      QPainterPath shackle;
      shackle.moveTo(8, 11);
      shackle.lineTo(8, 7.5);
      // Starts at the left end, where the line above stopped, and runs over the top to (16, 7.5).
      shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
      // Closed, the right leg reaches the body at y = 11; open, it ends above it and leaves a gap.
      if (glyph == JigsawGlyph::lockClosed) shackle.lineTo(16, 11);
      else shackle.lineTo(16, 6);
      p.drawPath(shackle);
      break;
    }
  }
  // The painter must let go of the pixmap before the icon takes its copy.
  p.end();
  return QIcon(pixmap);
}

}  // namespace zv::jigsaw
