// The light band that sweeps over the service promotion pill every 2.6 s.
#pragma once

#include <QPainter>
#include <QPolygonF>
#include <QSizeF>

namespace zv {

struct PromoSweepPainter {
  double progress = 0;  // 0..1, the sweep animation's value
  bool hovered = false;

  // The four-sided band for a w x h box: a = progress x 1.7 - 0.35.
  static QPolygonF band(double progress, QSizeF size);
  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const PromoSweepPainter& previous) const {
    return previous.progress != progress || previous.hovered != hovered;
  }
};

}  // namespace zv
