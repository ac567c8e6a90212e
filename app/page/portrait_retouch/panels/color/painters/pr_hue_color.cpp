/*
 * Splits the circle into six 60-degree sectors; within each, one channel is 255, one is 0 and one
 * ramps.
 */
#include "page/portrait_retouch/panels/color/painters/pr_hue_color.h"

#include <cmath>

namespace zv {

QColor prHueToColor(double hue) {
  double h = std::fmod(hue, 360.0);
  if (h < 0) h += 360.0;
  if (!(h < 360.0)) h = 0;  // a tiny negative hue rounds up to 360; NaN stays red
  // Hue 90 gives sector 1 and f 0.5, so p is 128 and the colour (128, 255, 0).
  const int sector = int(std::floor(h / 60));
  const double f = h / 60 - sector;
  const int p = int(std::round((1 - f) * 255));
  const int q = int(std::round(f * 255));
  switch (sector) {
    case 0: return QColor(255, q, 0);
    case 1: return QColor(p, 255, 0);
    case 2: return QColor(0, 255, q);
    case 3: return QColor(0, p, 255);
    case 4: return QColor(q, 0, 255);
    default: return QColor(255, 0, p);
  }
}

}  // namespace zv
