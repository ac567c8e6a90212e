// The small S-curve on the button of the parametric curve channel.
#pragma once

#include <QPainter>
#include <QSizeF>

namespace zv {

class PrParametricIconPainter {
 public:
  void paint(QPainter& p, QSizeF size) const;
};

}  // namespace zv
