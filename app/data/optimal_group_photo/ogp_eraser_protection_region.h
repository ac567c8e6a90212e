// Areas the eraser leaves alone. The detail controller keeps the current ones
// per photo; every eraser stroke carries a copy of those that held when it
// was committed, so the photo's exports cut them out as the preview did.
#pragma once

#include <QList>
#include <QRectF>

namespace zv::ogp {

enum class OgpEraserProtectionShape { rect, ellipse };

// For an ellipse, `rect` is its bounding rectangle. Preview content pixels.
struct OgpEraserProtectionRegion {
  int id = 0;
  OgpEraserProtectionShape shape = OgpEraserProtectionShape::rect;
  QRectF rect;
  bool operator==(const OgpEraserProtectionRegion&) const = default;
};

// New records with the same ids, shapes and rectangles, in the same order.
inline QList<OgpEraserProtectionRegion> ogpCopyEraserProtectionRegions(const QList<OgpEraserProtectionRegion>& regions) {
  QList<OgpEraserProtectionRegion> out;
  out.reserve(regions.size());
  for (const OgpEraserProtectionRegion& r : regions) out.append(r);
  return out;
}

}  // namespace zv::ogp
