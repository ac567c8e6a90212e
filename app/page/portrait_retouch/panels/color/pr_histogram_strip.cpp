/*
 * Draws the view state's histogram into a strip of fixed height, clipped to rounded corners.
 */
#include "page/portrait_retouch/panels/color/pr_histogram_strip.h"

#include <QPainter>
#include <QPainterPath>

#include "page/portrait_retouch/panels/color/painters/pr_histogram_painter.h"

namespace zv {

PrHistogramStrip::PrHistogramStrip(const PrColorPanelViewState& view, QWidget* parent) : QWidget(parent), view_(view) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PrHistogramStrip::paintEvent(QPaintEvent*) {
  // Must precede the dereference below; without a histogram the strip stays empty.
  if (!view_.histogram) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  // Set before painting, so the histogram's corners are cut too.
  p.setClipPath(clip);
  PrHistogramPainter(*view_.histogram).paint(p, size());
}

}  // namespace zv
