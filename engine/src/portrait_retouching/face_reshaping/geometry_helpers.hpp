#pragma once

// Small numeric helpers of the face warps: a disc dilation, a horizontal
// running maximum and a Gaussian smoothing of float planes; the contour
// normal at a landmark, a Hermite remap, and the principal axis, extent and
// bulge profile of a mask. Pure functions; filters return a new plane of the
// input's shape.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "portrait_retouching/face_reshaping/face_field.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::face_slimming {

// Grey dilation by a disc of radius size / 2; offsets outside the plane are
// skipped, the maximum starts at 0 and NaN never wins.
FloatMask dilate_disc(const FloatMaskView& plane, std::uint32_t size);

// Maximum of 0 and the row values within ±radius columns.
FloatMask dilate_rows(const FloatMaskView& plane, std::uint32_t radius);

// Separable Gaussian of k taps, sigma k / 6, borders repeated.
FloatMask gaussian_smooth(const FloatMaskView& plane, std::uint32_t k);

// Unit normal of the contour at landmark i (its neighbours in `table`),
// turned toward the reference point.
Vec2 contour_normal_toward(std::span<const Vec2> landmarks, std::span<const std::size_t, 17> table, std::size_t i,
                           float x, float y);

// Maps [a, c] onto [b, d] with slope 1 at both ends; outside gives b or d.
float hermite_remap(float v, float a, float b, float c, float d);

struct MaskAxis {
  float cx = 0, cy = 0;
  float ax = 0, ay = 0;  // unit major axis
  float px = 0, py = 0;  // (−ay, ax)
  float spread = 0;      // at least 6
};
// ox, oy: the image position of the mask's element (0, 0).
std::optional<MaskAxis> mask_principal_axis(const FloatMaskView& mask, std::size_t ox = 0, std::size_t oy = 0);

struct AxisSegment {
  float start_x = 0, start_y = 0, length = 0;
};
// ox, oy: the image position of the mask's element (0, 0).
AxisSegment mask_extent_along_axis(const FloatMaskView& mask, std::int32_t ox, std::int32_t oy, float cx, float cy,
                                   float dx, float dy, float half_length);

using BulgeProfile = std::array<float, 64>;
BulgeProfile bulge_profile(const FloatMaskView& mask, std::int32_t ox, std::int32_t oy, float cx, float cy, float ax,
                           float ay, float wx, float wy, float length);

// Saturating float → i32 conversion with truncation, NaN giving 0.
std::int32_t to_i32_saturating(float v);

}  // namespace zv::face_slimming
