/*
 * Groups the seated faces by row number, orders each group by horizontal centre and strokes a line
 * through the centres, cut to the current progress. A line's colour follows the position of its
 * row among the occupied rows, not the row number itself. The object's values are fixed while it
 * paints, so new faces or progress mean a new painter, and the comparison at the end tells whether
 * that one has to be drawn.
 */
#include "page/component/group_photo_roster/gpr_row_connect_lines_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <map>

#include "page/component/viewport/device_pixel_shapes.h"
#include "utils/ogp_face_geometry.h"

namespace zv {

QColor gprRowLineColour(int index) {
  static const QRgb kPalette[] = {0xFFFF2D55, 0xFFFF7A00, 0xFFFFE600, 0xFF39D353,
                                  0xFF00E5CC, 0xFF2F7FFF, 0xFFD946EF};
  // Wraps in both directions: 7 gives entry 0, and -1 gives (-1 + 7) % 7 = 6.
  return QColor::fromRgba(kPalette[((index % 7) + 7) % 7]);
}

namespace {

// The leading `fraction` of the polyline's length, from its first point.
QPainterPath gprRowLineLeadingPart(const std::vector<QPointF>& points, double fraction) {
  double total = 0;
  for (std::size_t i = 1; i < points.size(); ++i) total += QLineF(points[i - 1], points[i]).length();
  // With segments of 30 and 70 and a fraction of 0.5, 50 is left to spend: the first segment is
  // taken whole and the second is cut at 20/70. The list must hold at least one point.
  double remaining = total * fraction;
  QPainterPath path(points.front());
  for (std::size_t i = 1; i < points.size() && remaining > 0; ++i) {
    const QLineF segment(points[i - 1], points[i]);
    const double length = segment.length();
    if (length <= remaining) {
      path.lineTo(points[i]);
      remaining -= length;
    } else {
      path.lineTo(segment.pointAt(remaining / length));
      remaining = 0;
    }
  }
  return path;
}

}  // namespace

void GprRowConnectLinesPainter::paint(QPainter& p, QSizeF) const {
  std::map<int, std::vector<const GprGroupFace*>> rows;
  int placed = 0;
  for (const GprGroupFace& f : faces_) {
    if (!f.gridRow) continue;
    rows[*f.gridRow].push_back(&f);
    ++placed;
  }
  const double t = std::clamp(progress_, 0.0, 1.0);
  if (placed < 2 || t <= 0) return;
  const QRectF photoRect(QPointF(0, 0), photo_size_);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  int index = 0;
  for (auto& entry : rows) {
    std::vector<const GprGroupFace*>& faces = entry.second;
    // The index advances before short rows are skipped, so a row with a single face uses up a
    // colour though it draws nothing.
    const QColor colour = gprRowLineColour(index++);
    if (faces.size() < 2) continue;
    std::sort(faces.begin(), faces.end(), [](const GprGroupFace* a, const GprGroupFace* b) {
      const double ca = a->x + a->width / 2, cb = b->x + b->width / 2;
      // Equal centres fall back to the id, which keeps the order strict and repeatable.
      return ca != cb ? ca < cb : a->id < b->id;
    });
    std::vector<QPointF> points;
    for (const GprGroupFace* f : faces) {
      points.push_back(ogpCalculateFaceRectFromBox(photoRect, photo_size_, f->x, f->y, f->width, f->height).center());
    }
    QPen pen(colour);
    pen.setWidthF(line_width_);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    drawPathInDevicePixels(p, gprRowLineLeadingPart(points, t));
  }
  p.restore();
}

bool GprRowConnectLinesPainter::shouldRepaint(const GprRowConnectLinesPainter& old) const {
  // Compares the list's storage, not its faces. Copies that still share storage match at once;
  // equal faces held in separate storage cost one extra repaint.
  return faces_.constData() != old.faces_.constData() || faces_.size() != old.faces_.size() ||
         photo_size_ != old.photo_size_ || line_width_ != old.line_width_ || progress_ != old.progress_;
}

}  // namespace zv
