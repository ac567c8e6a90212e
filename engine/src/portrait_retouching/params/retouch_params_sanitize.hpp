#pragma once

// The clamp every retouch run applies to its parameter block before any
// stage, comparison or cache reads it.

#include "zorvik/bridge/records.hpp"

namespace zv::params {

// In place, never fails:
// - splits in order: shadow 0.05..0.45, midtone (shadow + 0.05)..0.7,
//   highlight (midtone + 0.05)..0.95;
// - the five hue angles wrapped into [0, 360);
// - skinPresetIndex to 0..8;
// - every curve coordinate to 0..1, a lone trailing value dropped (it names
//   no point);
// - every other value to its range (kRanges in the source); lensConstrainCrop
//   untouched. NaN stays NaN, so the next comparison counts it as changed.
void sanitize_retouch_params(bridge::PortraitRetouchParams& params);

}  // namespace zv::params
