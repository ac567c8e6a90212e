// The zero-state test of a loaded retouch state: no skin, face or body
// adjustment at all, so its history need not start with a second entry.
#pragma once

#include <QStringList>

#include <cmath>

namespace zv {

// The 60 parameters the test reads; nothing else (neutral grey, preset
// degree, link switches, chin, hair, colour, curves, detail, lens,
// calibration, crop) is looked at.
const QStringList& retouchZeroStateParameterNames();

// True when skinPresetIndex is 0 and each listed parameter is exactly 0 (a
// value that is not a number counts as not 0). [State] offers
// `int skinPresetIndex() const` and `double value(const QString&) const`.
template <typename State>
bool isZeroRetouchState(const State& state) {
  if (state.skinPresetIndex() != 0) return false;
  for (const QString& name : retouchZeroStateParameterNames()) {
    const double v = state.value(name);
    if (std::isnan(v) || v != 0) return false;
  }
  return true;
}

}  // namespace zv
