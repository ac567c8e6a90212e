#include "page/portrait_retouch/panels/color/pr_color_panel_parts.h"

namespace zv {

// Not built yet: the frame leaves these parts out.
QWidget* buildPrHistogramStrip(const PrColorPanelViewState&, QWidget*) { return nullptr; }
PrColorSectionBody* buildPrCurveSection(PrColorPanelEdits&, QWidget*) { return nullptr; }
PrColorSectionBody* buildPrColorGradingSection(PrColorPanelEdits&, QWidget*) { return nullptr; }

}  // namespace zv
