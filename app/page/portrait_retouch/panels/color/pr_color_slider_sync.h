// The colour sections keep their sliders and hand each refresh the new value
// and, unless the panel is disabled, the change callbacks.
#pragma once

#include <functional>

#include "page/component/slider/custom_slider.h"

namespace zv {

inline void prSyncSlider(CustomSlider* slider, double value, bool disabled, std::function<void(double)> onChanged,
                         std::function<void()> onChangeEnd) {
  CustomSliderConfig c = slider->config();
  c.value = value;
  c.onChanged = disabled ? nullptr : std::move(onChanged);
  c.onChangeEnd = disabled ? nullptr : std::move(onChangeEnd);
  slider->setConfig(c);
}

}  // namespace zv
