// The red, green and blue histogram of the adjusted preview, drawn as three
// smoothed mountains that lighten each other where they overlap.
#pragma once

#include <QColor>
#include <QPainter>
#include <QSizeF>

#include <array>

#include "data/portrait_retouch/pr_retouch_events.h"

namespace zv {

class PrHistogramPainter {
 public:
  explicit PrHistogramPainter(const PrHistogramData& data) : data_(data) {}
  void paint(QPainter& p, QSizeF size) const;

  // Bin i: the integer mean of bins i-2..i+2 that exist.
  static std::array<double, 256> smooth(const std::array<qint64, 256>& counts);
  // At least 1; bins 0, 1, 254 and 255 never set the scale.
  static double peak(const std::array<double, 256>& r, const std::array<double, 256>& g,
                     const std::array<double, 256>& b);

 private:
  static void drawChannel(QPainter& p, QSizeF size, const std::array<double, 256>& values, QColor colour,
                          QPainter::CompositionMode mode, double peak);
  const PrHistogramData& data_;
};

}  // namespace zv
