/*
 * Connects the panel frame to the concrete canvas widgets, so that the frame depends on the
 * factory functions and base types alone.
 */
#include "page/portrait_retouch/panels/color/pr_color_panel_parts.h"

#include "page/portrait_retouch/panels/color/pr_color_grading_section.h"
#include "page/portrait_retouch/panels/color/pr_curve_section.h"
#include "page/portrait_retouch/panels/color/pr_histogram_strip.h"

namespace zv {

// The strip receives the view state without the edits interface, so it has no route for changing
// adjustments.
QWidget* buildPrHistogramStrip(const PrColorPanelViewState& view, QWidget* parent) {
  return new PrHistogramStrip(view, parent);
}

PrColorSectionBody* buildPrCurveSection(PrColorPanelEdits& edits, QWidget* parent) {
  return new PrCurveSection(edits, parent);
}

PrColorSectionBody* buildPrColorGradingSection(PrColorPanelEdits& edits, QWidget* parent) {
  return new PrColorGradingSection(edits, parent);
}

}  // namespace zv
