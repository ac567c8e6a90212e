/*
 * Draws the face squares and their labels over the preview and decides how a face looks. Painting
 * goes face by face: styleFor settles colour, emphasis and label text, the square is mapped into
 * canvas pixels, its outline is stroked and, once that outline is complete, the label is drawn
 * above it. Label size and place come from one geometry function, which the painting loop also
 * uses to skip labels outside the clip, so measuring and drawing have to stay in step. The
 * highlight's animation arrives as two progress numbers, one for the outline and one for the
 * label.
 */
#include "page/optimal_group_photo/preview/ogp_face_box_painter.h"

#include "page/component/viewport/device_pixel_shapes.h"
#include "service/optimal_group_photo/ogp_face_mark_issue.h"
#include "utils/ogp_face_geometry.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace zv::ogp {

namespace {

// Green stands for a replaced face and for a hovered one. The lighter green is for a replaced face
// hovered under the highlight, where the plain green could not show the hover.
const QColor kFaceBoxGreen = QColor::fromRgba(0xFF00E64B);
const QColor kFaceBoxGreenHover = QColor::fromRgba(0xFF66FF99);

struct FaceBoxMarkColours {
  QColor plain;
  QColor hovered;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// newly added issue. A value outside the list gets the look of an unmarked face: white, and green
// when hovered.
FaceBoxMarkColours faceBoxIssueColours(OgpFaceMarkIssue issue) {
  switch (issue) {
    case OgpFaceMarkIssue::closedEye:
      return {QColor::fromRgba(0xFFFF4444), QColor::fromRgba(0xFFFF8888)};
    case OgpFaceMarkIssue::blurry:
      return {QColor::fromRgba(0xFFFF8A3D), QColor::fromRgba(0xFFFFB380)};
    case OgpFaceMarkIssue::sideProfile:
      return {QColor::fromRgba(0xFFFFCC00), QColor::fromRgba(0xFFFFE066)};
    case OgpFaceMarkIssue::pitchUp:
      return {QColor::fromRgba(0xFF3388FF), QColor::fromRgba(0xFF66AAFF)};
    case OgpFaceMarkIssue::pitchDown:
      return {QColor::fromRgba(0xFF22CCCC), QColor::fromRgba(0xFF66DDDD)};
    case OgpFaceMarkIssue::headTilt:
      return {QColor::fromRgba(0xFFB366FF), QColor::fromRgba(0xFFD199FF)};
  }
  return {Qt::white, kFaceBoxGreen};
}

// Guards the divisions by the scale: zero, a negative number and NaN all fail the comparison and
// count as 1.
double positiveScale(double scale) { return scale > 0 ? scale : 1.0; }

}  // namespace

double ogpFaceBoxBaseStroke(double viewportScale) {
  return std::clamp(2.0 / positiveScale(viewportScale), 1.0, 80.0);
}

// Leaves its pen and brush set on the painter, so a caller that needs the old ones has to save
// them first.
void ogpDrawPathStrokeProgress(QPainter& painter, const QPainterPath& outline, const QPen& pen, double progress) {
  const double p = std::clamp(progress, 0.0, 1.0);
  if (p <= 0) return;
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The complete outline is drawn as the path itself, with its curves and closed joins; the loop
  // below draws flattened, open lines whose ends show the pen's caps.
  if (p >= 1) {
    drawPathInDevicePixels(painter, outline);
    return;
  }
  // Each contour (a subpath) is cut at the same share of its own length,
  // walking its flattened polygon from the contour's start.
  for (const QPolygonF& polygon : outline.toSubpathPolygons()) {
    if (polygon.size() < 2) continue;
    double length = 0;
    for (int i = 1; i < polygon.size(); ++i) length += QLineF(polygon[i - 1], polygon[i]).length();
    // The length still to draw. For a square contour of side 100 at progress 0.5 it starts at 200,
    // two sides use it up, and the loop stops at the third corner.
    double left = length * p;
    QPainterPath part;
    part.moveTo(polygon[0]);
    for (int i = 1; i < polygon.size() && left > 0; ++i) {
      const QLineF segment(polygon[i - 1], polygon[i]);
      const double l = segment.length();
      // A segment of zero length takes this branch, so the division below has a length greater
      // than `left`, which is itself above zero.
      if (l <= left) {
        part.lineTo(polygon[i]);
        left -= l;
      } else {
        part.lineTo(segment.pointAt(left / l));
        left = 0;
      }
    }
    drawPathInDevicePixels(painter, part);
  }
}

OgpFaceLabelGeometry ogpFaceLabelGeometry(const QRectF& square, const QString& text, QSizeF canvas,
                                          double viewportScale, double slide) {
  const double s = positiveScale(viewportScale);
  OgpFaceLabelGeometry g;
  // Lengths are screen pixels divided by the scale, then clamped. At scale 0.25 the font is 11 /
  // 0.25 = 44, while the gap of 32 is cut to 28 and the radius of 9.68 to 9.
  g.fontSize = std::clamp(11 / s, 7.0, 48.0);
  g.paddingX = std::clamp(5 / s, 2.0, 36.0);
  g.paddingY = std::clamp(2.5 / s, 1.0, 20.0);
  const double gap = std::clamp(8 / s, 1.0, 28.0);
  g.radius = std::clamp(g.fontSize * 0.22, 2.0, 9.0);
  g.borderWidth = std::clamp(1 / s, 0.5, 6.0);
  QFont font = QFont(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(std::max(1, qRound(g.fontSize)));
  font.setWeight(QFont::Medium);
  const QFontMetricsF metrics(font);
  // The inner max keeps the upper bound at 1 or more, as std::clamp requires the lower bound not
  // to exceed the upper, even on an empty canvas.
  const double maxWidth = std::clamp(canvas.width() - 4, 1.0, std::max(1.0, canvas.width()));
  const double textWidth = std::min(metrics.horizontalAdvance(text), maxWidth);
  const double w = textWidth + 2 * g.paddingX;
  const double h = metrics.height() + 2 * g.paddingY;
  // Centred over the square, then pushed inside the canvas. A box wider than the canvas makes the
  // difference negative; the max turns that into 0 and the box starts at the left edge.
  const double left = std::clamp(square.center().x() - w / 2, 0.0, std::max(canvas.width() - w, 0.0));
  // A negative slide raises the label; the top edge of the canvas wins over both gap and slide.
  const double top = std::max(0.0, square.top() - h - gap + slide);
  g.box = QRectF(left, top, w, h);
  return g;
}

void ogpDrawFaceLabelAboveBox(QPainter& painter, const QRectF& square, const QString& text, QSizeF canvas,
                              double viewportScale, double progress, double slide) {
  const double a = std::clamp(progress, 0.0, 1.0);
  if (a <= 0) return;
  const OgpFaceLabelGeometry g = ogpFaceLabelGeometry(square, text, canvas, viewportScale, slide);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, qRound(255 * 0.55 * a)));
  drawRoundedRectInDevicePixels(painter, g.box, g.radius);
  QPen border(QColor(0, 0, 0, qRound(255 * a)));
  border.setWidthF(g.borderWidth);
  painter.setPen(border);
  painter.setBrush(Qt::NoBrush);
  drawRoundedRectInDevicePixels(painter, g.box, g.radius);
  // Has to be the same font as the one measured in ogpFaceLabelGeometry, or the text no longer
  // fits its box.
  QFont font = QFont(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(std::max(1, qRound(g.fontSize)));
  font.setWeight(QFont::Medium);
  painter.setFont(font);
  painter.setPen(QColor(255, 255, 255, qRound(255 * a)));
  const QRectF textBox = g.box.adjusted(g.paddingX, g.paddingY, -g.paddingX, -g.paddingY);
  // The extra half pixel keeps rounding from eliding a text that just fits; a text cut to the
  // canvas width ends in an ellipsis.
  painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(font).elidedText(text, Qt::ElideRight, textBox.width() + 0.5));
  painter.restore();
}

// Under the highlight a replaced face takes precedence over its issue, so it is no longer shown as
// a problem. With the highlight off, issues are not looked up and a closed-eyed face looks like an
// unmarked one.
std::optional<OgpFaceBoxStyle> OgpFaceBoxPainter::styleFor(const OgpFaceModel& face) const {
  const bool hovered = hoveredFaceId && *hoveredFaceId == face.id;
  const bool replaced = replacedFaceIds.contains(face.id);
  const bool replacedMark = highlightActive && replaced;
  std::optional<OgpFaceMarkIssue> issue;
  if (highlightActive && !replacedMark) issue = ogpPrimaryFaceMarkIssue(face);
  OgpFaceBoxStyle style;
  style.emphasised = replacedMark || issue.has_value();
  // While the highlight is on, boxesShown does not count: a face without a mark is drawn only when
  // hovered.
  if (!style.emphasised && !hovered && !(boxesShown && !highlightActive)) return std::nullopt;
  if (replacedMark) {
    style.color = hovered ? kFaceBoxGreenHover : kFaceBoxGreen;
    style.label = QStringLiteral("已换");
  } else if (issue) {
    const FaceBoxMarkColours colours = faceBoxIssueColours(*issue);
    style.color = hovered ? colours.hovered : colours.plain;
    style.label = ogpFaceMarkIssueLabel(*issue);
  } else {
    style.color = hovered || replaced ? kFaceBoxGreen : QColor(Qt::white);
  }
  return style;
}

// The squares are placed by logicalSize and previewSize; `size` only bounds the labels.
void OgpFaceBoxPainter::paint(QPainter& painter, QSizeF size) const {
  if (faces.isEmpty()) return;
  if (!boxesShown && !highlightActive && !hoveredFaceId) return;
  const QRectF image = ogpCalculateImageRect(logicalSize, previewSize);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen;
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  const double s = positiveScale(viewportScale);
  // The clip in canvas coordinates. A null rectangle means that there is no clip to test against,
  // and the culling below is skipped.
  const QRectF visible = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
  for (const OgpFaceModel& face : faces) {
    const std::optional<OgpFaceBoxStyle> style = styleFor(face);
    if (!style) continue;
    const bool hovered = hoveredFaceId && *hoveredFaceId == face.id;
    // With a base stroke of 2 the widths are 2, or 3 when emphasised, and hovering makes them 2.8
    // and 4.2.
    const double w = style->emphasised ? baseStroke * 1.5 : baseStroke;
    pen.setWidthF(hovered ? w * 1.4 : w);
    pen.setColor(style->color);
    const QRectF square = ogpCalculateFaceRectFromBox(image, logicalSize, face.x, face.y, face.width, face.height);
    // Out of view, its outline and the label above it (under 160 canvas
    // pixels high and wide at any zoom) draw nothing.
    if (!visible.isNull() && !visible.intersects(square.adjusted(-160, -160, 160, w * 2))) continue;
    // Taken from the width before the hover factor, so the corners keep their shape when the
    // pointer enters.
    const double radius = std::clamp(2 * w, 2.0, 32.0);
    // Half the stroke and a screen pixel of antialiasing past the square.
    const double reach = pen.widthF() / 2 + 1 / s;
    if (visible.isNull() || visible.intersects(square.adjusted(-reach, -reach, reach, reach))) {
      QPainterPath outline;
      outline.addRoundedRect(square, radius, radius);
      if (style->emphasised && strokeProgress < 1) {
        ogpDrawPathStrokeProgress(painter, outline, pen, strokeProgress);
      } else {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        drawPathInDevicePixels(painter, outline);
      }
    }
    // The label waits until the outline is closed, so the two animations run one after the other.
    if (style->emphasised && strokeProgress >= 1 && labelProgress > 0 && style->label) {
      // The label starts up to 6 screen pixels higher and settles as it fades in: at scale 1 and
      // progress 0.5 the slide is -3.
      const double slide = std::clamp(-6 / s, -18.0, 0.0) * (1 - std::clamp(labelProgress, 0.0, 1.0));
      if (!visible.isNull()) {
        // Its border, antialiasing and glyph overhang past the label's box.
        const OgpFaceLabelGeometry g = ogpFaceLabelGeometry(square, *style->label, size, viewportScale, slide);
        const double edge = g.borderWidth / 2 + 2 / s;
        if (!visible.intersects(g.box.adjusted(-edge, -edge, edge, edge))) continue;
      }
      ogpDrawFaceLabelAboveBox(painter, square, *style->label, size, viewportScale, labelProgress, slide);
    }
  }
  painter.restore();
}

// The face list is compared by shared storage, not by content: cheap, but an equal list built anew
// counts as changed. A new field that affects the drawing has to be added here.
bool OgpFaceBoxPainter::shouldRepaint(const OgpFaceBoxPainter& old) const {
  return !faces.isSharedWith(old.faces) || logicalSize != old.logicalSize || previewSize != old.previewSize ||
         baseStroke != old.baseStroke || viewportScale != old.viewportScale || hoveredFaceId != old.hoveredFaceId ||
         boxesShown != old.boxesShown || highlightActive != old.highlightActive ||
         strokeProgress != old.strokeProgress || labelProgress != old.labelProgress ||
         replacedFaceIds != old.replacedFaceIds;
}

}  // namespace zv::ogp
