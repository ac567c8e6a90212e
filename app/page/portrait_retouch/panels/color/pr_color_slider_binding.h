// A shared slider tied to one value of the colour panel's effective state:
// each refresh shows the value again and gives the slider its callbacks only
// while it may act. A move previews, the gesture's end commits.
#pragma once

#include <QColor>
#include <QList>

#include <functional>

#include "page/component/slider/custom_slider.h"
#include "page/portrait_retouch/panels/color/pr_color_panel_edits.h"

namespace zv {

struct PrColorSliderSpec {
  std::function<double(const PrAdjustState&)> read;
  std::function<PrAdjustState(const PrAdjustState&, double)> write;
  // Further condition for the slider to act (the panel must be enabled too).
  std::function<bool(const PrAdjustState&)> active;
  // Track colours that follow the state.
  std::function<QList<QColor>(const PrAdjustState&)> gradient;
};

// Reads and writes one double field.
PrColorSliderSpec prFieldSlider(PrDouble field);
// Not exactly 0: a NaN counts as not 0.
inline bool prNotZero(double v) { return !(v == 0.0); }

class PrColorSliderBinding {
 public:
  PrColorSliderBinding(PrColorPanelEdits& edits, CustomSlider* slider, PrColorSliderSpec spec);
  void refresh();
  CustomSlider* slider() const { return slider_; }

 private:
  PrColorPanelEdits* edits_;
  CustomSlider* slider_;
  PrColorSliderSpec spec_;
};

// A section body made of bound sliders; refresh() updates every slider, then
// the section's own extras.
class PrColorSliderSection : public PrColorSectionBody {
 public:
  using PrColorSectionBody::PrColorSectionBody;
  void refresh() override;
  const std::vector<PrColorSliderBinding>& bindings() const { return bindings_; }

 protected:
  CustomSlider* bind(CustomSlider* slider, PrColorSliderSpec spec);
  virtual void refreshExtras() {}

 private:
  std::vector<PrColorSliderBinding> bindings_;
};

}  // namespace zv
