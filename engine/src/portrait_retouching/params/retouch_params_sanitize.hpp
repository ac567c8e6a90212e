#pragma once

// The clamp every retouch run applies to its parameter record before any
// stage reads it, so every stage may assume the ranges below.

#include "zorvik/bridge/records.hpp"

namespace zv::params {

// In place, never fails:
// - splits: shadow 0.05..0.45, midtone (shadow + 0.05)..0.7, highlight
//   (midtone + 0.05)..0.95, each against the value clamped before it;
// - the five hue angles wrapped into [0, 360) (truncated remainder, a
//   negative one plus 360);
// - skinPresetIndex 0..8; every curve point coordinate 0..1;
// - every other float to its range (most −1..1 or 0..1, exposure −5..5,
//   ceHueRange 0..180, sharpenRadius 0.5..3, lensVignetteMidpoint 0.01..1).
// A NaN stays NaN: the decisions downstream count it as set.
void sanitize_retouch_params(bridge::PortraitRetouchParams& p);

}  // namespace zv::params
