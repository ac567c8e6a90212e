#pragma once

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "service/native/portrait_matting_operations.h"

namespace zv {

// Where the cut-out person sits on its background: the shift of its centre
// from the content's centre and its size relative to the content, both in
// content space (logical pixels of the cut-out preview).
struct PortraitMattingSubjectLayout {
  static constexpr double kMinScale = 0.05;
  static constexpr double kMaxScale = 4.0;

  QPointF offset;
  double scale = 1;

  bool isDefault() const;
  // Scale within kMinScale..kMaxScale; the offset is never clamped.
  PortraitMattingSubjectLayout clamped() const;
  QRectF subjectRectInContent(double contentWidth, double contentHeight) const;
  QRectF opaqueBoundsInContent(const QRectF& normBounds, double contentWidth, double contentHeight) const;
};

// The bounding box of the pixels with alpha of at least 20, as fractions of
// the image; the unit rectangle when there is none or the bytes are short.
QRectF computeOpaqueBoundsNorm(const QByteArray& rgba, int width, int height);

QPointF exportOffsetFromPreview(QPointF offset, double exportWidth, double previewWidth);

// Whether the point lands on a pixel of the cut-out with alpha of at least 20.
bool hitTestForegroundAtContent(QPointF point, const PortraitMattingSubjectLayout& layout, const QByteArray& rgba,
                                int fgWidth, int fgHeight, double contentWidth, double contentHeight);

// The zoomable viewport's mapping: scale s, then translation t.
struct PmViewportTransform {
  double scale = 1;
  QPointF translation;
  bool operator==(const PmViewportTransform&) const = default;
};
QRectF contentRectToViewport(const QRectF& rect, const PmViewportTransform& transform);

// The first corner (0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left)
// within 10 pixels of the point.
std::optional<int> hitTestCornerHandle(QPointF point, const QRectF& box);
double scaleFromCornerDrag(QPointF anchor, QPointF current, QPointF start, double startScale);
PortraitMattingSubjectLayout layoutAfterScale(const PortraitMattingSubjectLayout& layout, double scale);

// The subject options of an engine call; all absent for the default layout.
// The offset is in content units and is sent in pixels of the rendered
// image: `pixelSize` over `contentSize` on each axis (1 where the content
// size is not positive).
MattingSubjectArgs portraitMattingSubjectArgs(const PortraitMattingSubjectLayout& layout, QSizeF pixelSize,
                                              QSizeF contentSize);

}  // namespace zv
