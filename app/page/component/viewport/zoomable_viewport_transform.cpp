#include "page/component/viewport/zoomable_viewport_transform.h"

#include <cmath>

namespace zv {

bool nearEquals(const ZoomableViewportTransform* a, const ZoomableViewportTransform* b) {
  if (a == b && a) return true;
  if (!a || !b) return false;
  if (std::abs(a->scale - b->scale) >= 1e-4) return false;
  if (std::abs(a->offset.x() - b->offset.x()) >= 0.5 || std::abs(a->offset.y() - b->offset.y()) >= 0.5) return false;
  if (a->viewportSize != b->viewportSize || a->contentSize != b->contentSize) return false;
  return std::abs(a->fitScale - b->fitScale) < 1e-5;
}

}  // namespace zv
