#pragma once

// Masks resampled by pixel centres: the feather mask at any size for the
// smoothing model, and skin masks brought to another size.

#include <cstddef>
#include <cstdint>

#include "common/result.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::abpn_smoothing {

// height × width samples of the shared feather mask, bilinear by pixel
// centres with unclamped fractions (the first row and column extrapolate
// slightly below 0). A 0 along an axis gives an empty mask of that shape.
FloatMask feather_mask_for_size(std::uint32_t width, std::uint32_t height);
// Rows first … last − 1 of that mask.
FloatMask feather_mask_rows(std::uint32_t width, std::uint32_t height, std::uint32_t first, std::uint32_t last);

}  // namespace zv::abpn_smoothing

namespace zv::skin_adjustment {

// An exact copy when rows × columns is the mask's own shape; otherwise the
// bilinear resample clamped to 0..1. A 0 along an axis gives an empty mask.
// Error: an empty mask cannot be resampled to a non-empty size.
Result<FloatMask> resize_mask_bilinear(const FloatMaskView& mask, std::size_t rows, std::size_t columns);

// Of that resample of a `source_rows`-row mask, rows first … last − 1, the
// source given as its rows source_first … source_first + part.rows − 1,
// which must hold every row those rows read (see resample_source_row).
FloatMask resize_mask_bilinear_rows(const FloatMaskView& part, std::size_t source_first, std::size_t source_rows,
                                    std::size_t rows, std::size_t columns, std::size_t first, std::size_t last);
// The first of the two source rows that row y of a resample of
// `source_rows` rows to `rows` reads.
std::size_t resample_source_row(std::size_t source_rows, std::size_t rows, std::size_t y);

}  // namespace zv::skin_adjustment
