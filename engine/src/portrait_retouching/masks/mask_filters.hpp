#pragma once

// Smoothing and growing of float masks. Every filter reads a view, leaves it
// unchanged and returns a new standard-layout mask of the same shape (an
// empty shape comes back empty). Results are never clamped; only the
// dilation has a floor of 0. No input makes them fail.

#include <cstdint>
#include <span>
#include <vector>

#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::mask_utils {

// Three rounds of a horizontal then vertical box mean of half-width
// R = k & ~1 (3 → 2, 7 → 6, 11 → 10; not k / 2). Windows are cut at the
// borders and divided by the samples inside them.
FloatMask box_blur_3pass(const FloatMaskView& mask, std::uint32_t k);

// Gaussian of k taps with σ = k / 6, borders repeated (k = 0 copies).
FloatMask blur_mask(const FloatMaskView& mask, std::uint32_t k);

// Maximum over the (2·(k/2) + 1)-square cut at the borders, floor 0; NaN is
// ignored.
FloatMask dilate_mask(const FloatMaskView& mask, std::uint32_t k);

// Gaussian of E = k | 1 taps, σ = sigma, or the automatic
// ((E − 1)·0.5 − 1)·0.3 + 0.8 when sigma is not above 0 (NaN included).
// Borders repeated. Direct below kFftTaps, through the FFT from there: on one
// core the direct filter is faster up to about 400 taps at 2.7 and 24 MP.
FloatMask gaussian_blur(const FloatMaskView& mask, std::uint32_t k, float sigma);
inline constexpr std::uint32_t kFftTaps = 400;

// Normalised taps exp(−(j − c)² / 2σ²), j = 0 … taps − 1.
std::vector<float> gaussian_taps(std::uint32_t taps, std::uint32_t centre, float sigma);

}  // namespace zv::mask_utils
