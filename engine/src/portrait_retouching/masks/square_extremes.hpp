#pragma once

// The square minimum and maximum of a plane for the small and middle
// windows the erosion and the dilation take. A window of up to 17 samples
// is taken as it is, each row's extreme across made once into a ring of the
// window's rows and the extreme down written where the row goes. A wider
// one runs in bands of rows that stay in cache: each band's rows are
// filtered across, by doubling (windows of 2, 4, 8 … samples, the last two
// overlapping), then down by the van Herk/Gil-Werman rule (a suffix
// extreme over each block of one window's length, a running prefix over the
// next: three steps a sample whatever the window). Every window holds the
// same samples as the plain rule's, so the results are the same.

#include <cstddef>
#include <optional>

#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::mask_utils {

// The widest radius both take; wider windows read too many rows beyond a
// band for it to stay in cache.
inline constexpr std::size_t kBandedRadius = 24;

// The minimum over the square of side 2r + 1 (1 ≤ r ≤ kBandedRadius) of a
// non-empty mask, clipped at the borders, and on each axis the first r
// positions take position r's window (as codeformer_logic::min_filter_line);
// nothing when the mask holds a NaN.
std::optional<FloatMask> erode_in_bands(const FloatMaskView& mask, std::size_t r);

// The maximum over the square of side 2r + 1 (1 ≤ r ≤ kBandedRadius) of a
// non-empty mask, cut at the borders, with every value floored at 0 first
// (a NaN counts as 0).
FloatMask dilate_in_bands(const FloatMaskView& mask, std::size_t r);

// Whether the n floats from p hold a NaN.
bool any_nan(const float* p, std::size_t n);

}  // namespace zv::mask_utils
