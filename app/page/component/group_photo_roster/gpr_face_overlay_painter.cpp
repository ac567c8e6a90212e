/*
 * Paints a label and a box for each face with a seat or a name, working in photo pixels. Per paint
 * it derives sizes from the zoom, numbers the seats over the whole face list, then goes face by
 * face: skip, measure, place, draw the label, draw the box. Text sizes come from a cache lent by
 * the caller when there is one, because measuring is repeated for the same texts in each frame.
 * shouldRepaint compares two inputs to tell whether a new frame would differ.
 */
#include "page/component/group_photo_roster/gpr_face_overlay_painter.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "page/component/viewport/device_pixel_shapes.h"
#include "utils/gpr_grid_util.h"
#include "utils/gpr_name_sheet_layout.h"
#include "utils/ogp_face_geometry.h"

namespace zv {

namespace {

// Shared by measuring and drawing; if the two used different flags, text could wrap differently
// from the rectangle reserved for it.
constexpr int kGprOverlayLabelFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;

// Without match colouring the binding is ignored: white, or green on hover. With it, bound faces
// are green and unbound ones red, each lighter on hover.
QColor gprOverlayBoxColour(bool matchColouring, bool bound, bool hovered) {
  if (!matchColouring) return hovered ? QColor(0x00, 0xE6, 0x4B) : QColor(Qt::white);
  if (bound) return hovered ? QColor(0x8F, 0xF0, 0xB3) : QColor(0x2E, 0xCC, 0x71);
  return hovered ? QColor(0xFF, 0x88, 0x88) : QColor(0xFF, 0x44, 0x44);
}

// A text laid out in the label font within maxWidth: its drawn rectangle.
QSizeF gprOverlayTextSize(const QFontMetricsF& metrics, const QString& text, double maxWidth) {
  return metrics.boundingRect(QRectF(0, 0, maxWidth, 1e9), kGprOverlayLabelFlags, text).size();
}

}  // namespace

QSizeF GprLabelTextSizes::size(const QFontMetricsF& metrics, double fontPx, QSize dpi, double maxWidth,
                               const QString& text) {
  // The cache holds one combination of font size, resolution and width at a time, and any change
  // empties it. Font family and weight are not part of the key, so one cache must serve a single
  // family and weight.
  if (fontPx != font_px_ || dpi != dpi_ || maxWidth != max_width_) {
    sizes_.clear();
    font_px_ = fontPx;
    dpi_ = dpi;
    max_width_ = maxWidth;
  }
  auto it = sizes_.constFind(text);
  if (it == sizes_.cend()) it = sizes_.insert(text, gprOverlayTextSize(metrics, text, maxWidth));
  return it.value();
}

// Dividing by the zoom cancels the view's scaling until a limit is hit. At zoom 0.25 the font is
// 11 / 0.25 = 44 photo pixels, or 11 on screen; at 0.1 it would be 110 and is held at 48, and at 2
// it would be 5.5 and is raised to 7.
GprFaceOverlaySizes GprFaceOverlaySizes::forZoom(double zoom, double boxStroke) {
  const double z = zoom > 0 ? zoom : 1;
  GprFaceOverlaySizes s;
  s.fontPx = std::clamp(11 / z, 7.0, 48.0);
  s.padX = std::clamp(5 / z, 2.0, 36.0);
  s.padY = std::clamp(2.5 / z, 1.0, 20.0);
  s.gapToSquare = std::clamp(3 / z, 1.0, 20.0);
  s.gapSeatName = std::clamp(6 / z, 4.0, 22.0);
  s.labelRadius = std::clamp(0.22 * s.fontPx, 2.0, 9.0);
  s.outline = std::clamp(1 / z, 0.5, 6.0);
  s.boxRadius = std::clamp(2 * boxStroke, 2.0, 32.0);
  return s;
}

void GprFaceOverlayPainter::paint(QPainter& p, QSizeF) const {
  const GprFaceOverlaySizes sz = GprFaceOverlaySizes::forZoom(in_.zoom, in_.boxStroke);
  const double photoW = in_.photoSize.width();
  const QRectF photoRect(QPointF(0, 0), in_.photoSize);
  // The upper bound is at least 1 because std::clamp is undefined when its limits cross. A photo 3
  // wide gives -1, raised to 1.
  const double maxTextW = std::clamp(photoW - 4, 1.0, std::max(1.0, photoW));
  const QFont font = gprSheetFont(sz.fontPx, 500);
  const QFontMetricsF metrics(font, p.device());
  const QSize dpi = p.device() ? QSize(p.device()->logicalDpiX(), p.device()->logicalDpiY()) : QSize();
  const auto textSize = [&](const QString& text) {
    return in_.textSizes ? in_.textSizes->size(metrics, sz.fontPx, dpi, maxTextW, text)
                         : gprOverlayTextSize(metrics, text, maxTextW);
  };
  // Box strokes, label outlines, antialiasing and glyph overhang past the
  // label and square, in photo pixels.
  const double reach = std::max(sz.outline, 1.4 * in_.boxStroke) + 2 / (in_.zoom > 0 ? in_.zoom : 1);

  std::vector<GprGridFace> grid;
  grid.reserve(std::size_t(in_.faces.size()));
  for (const GprGroupFace& f : in_.faces) grid.push_back(f.gridFace());
  // Numbering uses the full list before any face is skipped, so scrolling does not renumber the
  // seats that remain visible.
  const QHash<qint64, int> seatSlots = gprSlotOrdinalsLeftToRight(grid);

  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font);
  for (const GprGroupFace& face : in_.faces) {
    if (in_.visible && !in_.visible->intersects(QRectF(face.x, face.y, face.width, face.height))) continue;
    const QRectF square = ogpCalculateFaceRectFromBox(photoRect, in_.photoSize, face.x, face.y, face.width, face.height);
    const bool hasName = face.matchedName && !face.matchedName->isEmpty();
    // A seat needs both a grid row and a slot number; a face lacking either can still be labelled
    // by name.
    const std::optional<int> seat =
        face.gridRow && seatSlots.contains(face.id) ? std::optional<int>(seatSlots.value(face.id)) : std::nullopt;
    if (!hasName && !seat) continue;
    const bool hovered = in_.hoveredFaceId == face.id;

    const QString seatText = seat ? QStringLiteral("%1-%2").arg(*face.gridRow).arg(*seat) : QString();
    const QString nameText = hasName ? *face.matchedName : QString();
    const QSizeF seatSize = seat ? textSize(seatText) : QSizeF();
    const QSizeF nameSize = hasName ? textSize(nameText) : QSizeF();
    const double gap = seat && hasName ? sz.gapSeatName : 0;
    const double labelW = seatSize.width() + gap + nameSize.width() + 2 * sz.padX;
    const double textH = std::max(seatSize.height(), nameSize.height());
    const double labelH = textH + 2 * sz.padY;
    // Centres the label over the square and keeps it within the photo's width. If the label is
    // wider than the photo the upper limit becomes 0, which pins it to the left edge.
    const double left = std::clamp(square.center().x() - labelW / 2, 0.0, std::max(0.0, photoW - labelW));
    // Near the top edge the label moves down over the square: square top 20, label height 18 and
    // gap 3 give -1, so it is drawn at 0.
    const double top = std::max(0.0, square.top() - labelH - sz.gapToSquare);
    const QRectF label(left, top, labelW, labelH);
    // Label and square are tested together, since one can be on screen while the other is not;
    // reach allows for strokes that extend past both.
    if (in_.shown && !in_.shown->intersects(label.united(square).adjusted(-reach, -reach, reach, reach))) continue;

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(std::lround(0.55 * 255))));
    drawRoundedRectInDevicePixels(p, label, sz.labelRadius);
    QPen edge(Qt::black);
    edge.setWidthF(sz.outline);
    p.setPen(edge);
    p.setBrush(Qt::NoBrush);
    drawRoundedRectInDevicePixels(p, label, sz.labelRadius);
    p.setPen(Qt::white);
    double x = left + sz.padX;
    if (seat) {
      // The extra unit of width guards against rounding that would wrap the text at exactly its
      // measured width. The shorter of the two texts is centred vertically.
      p.drawText(QRectF(x, top + sz.padY + (textH - seatSize.height()) / 2, seatSize.width() + 1, seatSize.height()),
                 kGprOverlayLabelFlags, seatText);
      x += seatSize.width() + gap;
    }
    if (hasName) {
      p.drawText(QRectF(x, top + sz.padY + (textH - nameSize.height()) / 2, nameSize.width() + 1, nameSize.height()),
                 kGprOverlayLabelFlags, nameText);
    }

    // Comes after the label on purpose: with row lines active, unhovered faces lose only their
    // box.
    if (in_.rowLinesActive && !hovered) continue;
    QPen box(gprOverlayBoxColour(in_.matchColouring, face.idImageId.has_value(), hovered));
    box.setWidthF(hovered ? 1.4 * in_.boxStroke : in_.boxStroke);
    p.setPen(box);
    drawRoundedRectInDevicePixels(p, square, sz.boxRadius);
  }
  p.restore();
}

bool GprFaceOverlayPainter::shouldRepaint(const GprFaceOverlayPainter& old) const {
  const GprFaceOverlayInput& o = old.in_;
  // Comparing the data pointer avoids walking the faces. The old painter still shares its list, so
  // editing a copy detaches it and changes the pointer. textSizes is left out because it affects
  // how sizes are obtained, not what is drawn.
  return in_.faces.constData() != o.faces.constData() || in_.faces.size() != o.faces.size() ||
         in_.matchColouring != o.matchColouring || in_.boxStroke != o.boxStroke || in_.zoom != o.zoom ||
         in_.photoSize != o.photoSize || in_.hoveredFaceId != o.hoveredFaceId || in_.rowLinesActive != o.rowLinesActive ||
         in_.visible != o.visible || in_.shown != o.shown;
}

}  // namespace zv
