#pragma once

// Cleaning of a soft mask before it drives an effect: an exclusion takes
// its share away (e = max((1 − min(x, 1))·m, 0), NaN exclusion counts as 1),
// values below 0.2 are dropped, and a 15-tap blur softens the new edge.

#include <optional>

#include "common/result.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::mask_utils {

inline constexpr float kSoftMaskCut = 0.2f;

// Error: an exclusion whose shape differs from the mask's.
Result<FloatMask> clean_soft_mask(const std::optional<FloatMaskView>& exclusion, const FloatMaskView& mask);

}  // namespace zv::mask_utils
