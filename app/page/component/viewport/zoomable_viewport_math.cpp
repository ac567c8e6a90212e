#include "page/component/viewport/zoomable_viewport_math.h"

#include <algorithm>

namespace zv::viewport_math {

double fitScale(QSizeF viewport, QSizeF content) {
  const double cw = content.width(), ch = content.height();
  if (cw <= 0 || ch <= 0) return 1.0;
  double s = viewport.height() / ch;
  if (cw * s > viewport.width()) s = viewport.width() / cw;
  return s;
}

double minScale(double fit) { return fit > 0 ? std::min(fit, 0.05) : 0.05; }

QPointF centerOffset(QSizeF viewport, QSizeF content, double scale) {
  return QPointF((viewport.width() - content.width() * scale) / 2, (viewport.height() - content.height() * scale) / 2);
}

QPointF clampPanOffset(QPointF offset, QSizeF viewport, QSizeF content, double scale) {
  const double dx0 = viewport.width() - content.width() * scale;
  const double dy0 = viewport.height() - content.height() * scale;
  return QPointF(std::clamp(offset.x(), std::min(0.0, dx0), std::max(0.0, dx0)),
                 std::clamp(offset.y(), std::min(0.0, dy0), std::max(0.0, dy0)));
}

View resizeKeepingCentre(View view, QSizeF previous, QSizeF viewport, QSizeF content, double minS) {
  const double w = viewport.width(), h = viewport.height();
  const double s2 = std::clamp(view.scale * w / previous.width(), minS, kMaxScale);
  const double x = w / 2 - (previous.width() / 2 - view.offset.x()) / view.scale * s2;
  const double y = h / 2 - (previous.height() / 2 - view.offset.y()) / view.scale * s2;
  return View{s2, clampPanOffset(QPointF(x, y), viewport, content, s2)};
}

}  // namespace zv::viewport_math
