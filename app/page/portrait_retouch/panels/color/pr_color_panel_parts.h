// The colour panel's parts drawn on canvases of their own: the histogram
// strip, the curve section and the colour-grading section. The panel frame
// places them; a null part is left out.
#pragma once

#include "page/portrait_retouch/panels/color/pr_color_panel_edits.h"

namespace zv {

// Paints view.histogram on every update(); the frame hides it while there
// is no histogram.
QWidget* buildPrHistogramStrip(const PrColorPanelViewState& view, QWidget* parent);
PrColorSectionBody* buildPrCurveSection(PrColorPanelEdits& edits, QWidget* parent);
PrColorSectionBody* buildPrColorGradingSection(PrColorPanelEdits& edits, QWidget* parent);

}  // namespace zv
