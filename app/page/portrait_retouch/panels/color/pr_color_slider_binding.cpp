/*
 * Keeps sliders and the effective state in step. A refresh reads the state into the slider's
 * config; a move writes a new state through the edits interface, whose redraw leads back to
 * refresh.
 */
#include "page/portrait_retouch/panels/color/pr_color_slider_binding.h"

namespace zv {

PrColorSliderSpec prFieldSlider(PrDouble field) {
  PrColorSliderSpec spec;
  spec.read = [field](const PrAdjustState& s) { return s.doubleAt(field); };
  spec.write = [field](const PrAdjustState& s, double v) { return s.copyWith(PrAdjustEdit().setDouble(field, v)); };
  return spec;
}

// Holds the edits as a pointer so that bindings can be moved when their vector grows.
PrColorSliderBinding::PrColorSliderBinding(PrColorPanelEdits& edits, CustomSlider* slider, PrColorSliderSpec spec)
    : edits_(&edits), slider_(slider), spec_(std::move(spec)) {}

void PrColorSliderBinding::refresh() {
  const PrAdjustState& s = edits_->effective();
  CustomSliderConfig c = slider_->config();
  c.value = spec_.read(s);
  if (spec_.gradient) c.gradientColors = spec_.gradient(s);
  const bool acts = !edits_->disabled() && (!spec_.active || spec_.active(s));
  if (acts) {
    // The redraw these calls cause replaces the slider's callbacks while they
    // run: they must touch nothing they captured once the call is made.
    PrColorPanelEdits* edits = edits_;
    // Copied, and captured instead of this, because a growing vector moves its bindings and would
    // leave a captured address dangling.
    auto write = spec_.write;
    c.onChanged = [edits, write](double v) { edits->previewSliderChange(write(edits->effective(), v)); };
    c.onChangeEnd = [edits] { edits->commitPendingSliderChange(); };
  } else {
    // The config was copied from the slider, so callbacks from an earlier refresh would survive
    // without this.
    c.onChanged = nullptr;
    c.onChangeEnd = nullptr;
  }
  slider_->setConfig(c);
}

void PrColorSliderSection::refresh() {
  for (PrColorSliderBinding& b : bindings_) b.refresh();
  refreshExtras();
}

CustomSlider* PrColorSliderSection::bind(CustomSlider* slider, PrColorSliderSpec spec) {
  slider->setParent(this);
  bindings_.emplace_back(edits_, slider, std::move(spec));
  // The first refresh gives the slider its value and callbacks before any redraw happens.
  bindings_.back().refresh();
  return slider;
}

}  // namespace zv
