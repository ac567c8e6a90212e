/*
 * Computes where the cut-out sits on its background and what the pointer touches, working in
 * content units, fractions of the cut-out image and viewport units. The opaque bounds and the
 * foreground hit test both start from the subject rectangle, so they agree on its place. For a
 * corner drag, one function finds the handle, one turns pointer distance into a scale and one puts
 * that scale into a layout. Nothing here keeps state between calls.
 */
#include "service/portrait_matting/pm_subject_layout.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

constexpr double kPmDefaultTolerance = 1e-4;
constexpr int kPmOpaqueAlpha = 20;
constexpr double kPmHandleReach = 10;

}  // namespace

bool PortraitMattingSubjectLayout::isDefault() const {
  return std::abs(offset.x()) < kPmDefaultTolerance && std::abs(offset.y()) < kPmDefaultTolerance &&
         std::abs(scale - 1) < kPmDefaultTolerance;
}

PortraitMattingSubjectLayout PortraitMattingSubjectLayout::clamped() const {
  return {offset, std::clamp(scale, kMinScale, kMaxScale)};
}

// The subject grows and shrinks about its own centre. With content 200 × 100, scale 0.5 and offset
// (10, 0) the centre is (110, 50) and the result is (60, 25), 100 × 50.
QRectF PortraitMattingSubjectLayout::subjectRectInContent(double contentWidth, double contentHeight) const {
  const double w = contentWidth * scale;
  const double h = contentHeight * scale;
  const QPointF c(contentWidth / 2 + offset.x(), contentHeight / 2 + offset.y());
  return {c.x() - w / 2, c.y() - h / 2, w, h};
}

QRectF PortraitMattingSubjectLayout::opaqueBoundsInContent(const QRectF& n, double contentWidth,
                                                           double contentHeight) const {
  const QRectF s = subjectRectInContent(contentWidth, contentHeight);
  return QRectF(QPointF(s.left() + n.left() * s.width(), s.top() + n.top() * s.height()),
                QPointF(s.left() + n.right() * s.width(), s.top() + n.bottom() * s.height()));
}

QRectF computeOpaqueBoundsNorm(const QByteArray& rgba, int width, int height) {
  const QRectF unit(0, 0, 1, 1);
  // The byte count is worked out in qsizetype, because width * height * 4 can overflow an int.
  if (width <= 0 || height <= 0 || rgba.size() < qsizetype(width) * height * 4) return unit;
  const auto* px = reinterpret_cast<const uchar*>(rgba.constData());
  int minX = width, minY = height, maxX = -1, maxY = -1;
  for (int y = 0; y < height; ++y) {
    const uchar* row = px + qsizetype(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      if (row[x * 4 + 3] < kPmOpaqueAlpha) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      // Rows are visited in ascending order, so the latest hit is the greatest and needs no
      // std::max.
      maxY = y;
    }
  }
  if (maxX < 0) return unit;
  // The +1 makes the far edges exclusive: a single opaque pixel in column 3 of 10 spans 0.3 to 0.4
  // instead of having no width.
  return QRectF(QPointF(double(minX) / width, double(minY) / height),
                QPointF(double(maxX + 1) / width, double(maxY + 1) / height));
}

// The ratio of the widths serves both axes, so it fits images of one aspect ratio. A 500 wide
// preview exported at 2000 multiplies the offset by 4.
QPointF exportOffsetFromPreview(QPointF offset, double exportWidth, double previewWidth) {
  if (previewWidth <= 0) return offset;
  return offset * (exportWidth / previewWidth);
}

bool hitTestForegroundAtContent(QPointF point, const PortraitMattingSubjectLayout& layout, const QByteArray& rgba,
                                int fgWidth, int fgHeight, double contentWidth, double contentHeight) {
  const QRectF s = layout.subjectRectInContent(contentWidth, contentHeight);
  if (fgWidth <= 0 || fgHeight <= 0 || !s.contains(point) || s.width() <= 0 || s.height() <= 0) return false;
  if (rgba.size() < qsizetype(fgWidth) * fgHeight * 4) return false;
  // QRectF::contains accepts the right and bottom edges, where the floor gives fgWidth or
  // fgHeight; the clamp brings that back to the last pixel.
  const int col = std::clamp(int(std::floor((point.x() - s.left()) / s.width() * fgWidth)), 0, fgWidth - 1);
  const int row = std::clamp(int(std::floor((point.y() - s.top()) / s.height() * fgHeight)), 0, fgHeight - 1);
  return uchar(rgba[(qsizetype(row) * fgWidth + col) * 4 + 3]) >= kPmOpaqueAlpha;
}

QRectF contentRectToViewport(const QRectF& rect, const PmViewportTransform& t) {
  return {rect.left() * t.scale + t.translation.x(), rect.top() * t.scale + t.translation.y(), rect.width() * t.scale,
          rect.height() * t.scale};
}

std::optional<int> hitTestCornerHandle(QPointF point, const QRectF& box) {
  const QPointF corners[4] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
  for (int i = 0; i < 4; ++i) {
    if (QLineF(point, corners[i]).length() <= kPmHandleReach) return i;
  }
  return std::nullopt;
}

// Only the distance to the anchor counts, not the direction. From scale 1, a start 100 away and a
// pointer now 150 away give 1.5. A start on the anchor would divide by zero, so it returns
// startScale as it is, without clamping.
double scaleFromCornerDrag(QPointF anchor, QPointF current, QPointF start, double startScale) {
  const double startDistance = QLineF(start, anchor).length();
  if (startDistance < 0.001) return startScale;
  return std::clamp(startScale * QLineF(current, anchor).length() / startDistance,
                    PortraitMattingSubjectLayout::kMinScale, PortraitMattingSubjectLayout::kMaxScale);
}

PortraitMattingSubjectLayout layoutAfterScale(const PortraitMattingSubjectLayout& layout, double scale) {
  return PortraitMattingSubjectLayout{layout.offset, scale}.clamped();
}

MattingSubjectArgs portraitMattingSubjectArgs(const PortraitMattingSubjectLayout& layout, QSizeF pixelSize,
                                              QSizeF contentSize) {
  MattingSubjectArgs a;
  // Returning before the fields are set leaves them absent.
  if (layout.isDefault()) return a;
  const double fx = contentSize.width() > 0 ? pixelSize.width() / contentSize.width() : 1.0;
  const double fy = contentSize.height() > 0 ? pixelSize.height() / contentSize.height() : 1.0;
  // With 3000 pixels over 600 content units fx is 5, so an offset of 12 is sent as 60. The scale
  // is a ratio and needs no conversion.
  a.offsetX = layout.offset.x() * fx;
  a.offsetY = layout.offset.y() * fy;
  a.scale = layout.scale;
  return a;
}

}  // namespace zv
