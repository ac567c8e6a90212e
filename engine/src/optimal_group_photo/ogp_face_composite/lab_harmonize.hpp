#pragma once

// Colour harmonisation of an aligned replacement face without face
// parsing: one low-frequency L*a*b* shift from the skin-weighted means of
// both faces, spread over the face by the mask and a wide box mean. Also
// the shift-field kernel both harmonisation methods apply.

#include <optional>

#include "common/image/decoded_image.hpp"
#include "optimal_group_photo/fast_fusion/plane512.hpp"
#include "optimal_group_photo/ogp_face_composite/lab_d50.hpp"

namespace zv::optimal_group_photo::ogp_face_composite {

using fast_fusion::Plane512;

inline constexpr float kFaceMaskInside = 0.08f;
inline constexpr float kMinLabWeight = 48.0f;

// Weighted means and total weight; all 0 when the total is below 48.
struct WeightedLabMean {
  float l = 0, a = 0, b = 0, weight = 0;
};

struct LabShift {
  float dl = 0, da = 0, db = 0;
};

// dL, da, db per face-space pixel.
struct LabShiftPlanes {
  Plane512 dl, da, db;
};

// Over pixels with mask ≥ 0.08, weighted by mask × skin_tone_weight (pixels
// under 0.04 skipped). `image` must be 512 × 512.
WeightedLabMean weighted_lab_mean(const Rgb8Image& image, const Plane512& mask);

// (0.32 ΔL in ±11, 0.82 Δa in ±20, 0.82 Δb in ±20) of reference − source;
// none when |dL| < 0.35, |da| < 0.5 and |db| < 0.5.
std::optional<LabShift> low_frequency_shift(const WeightedLabMean& source, const WeightedLabMean& reference);

// Rows [row_begin, row_end) of `out`: the source pixel where mask ≤ 0.002,
// else its L*a*b* moved by the planes × smoothstep(mask) (L in 0..100,
// a and b in ±128).
void shift_lab_rows(const Rgb8Image& source, const LabShiftPlanes& planes, const Plane512& mask, Rgb8Image& out,
                    std::size_t row_begin, std::size_t row_end);
// shift_lab_rows over the whole 512 face on the data-parallel pool.
Rgb8Image apply_lab_shift_field(const Rgb8Image& source, const LabShiftPlanes& planes, const Plane512& mask);

// The fallback method on two 512 × 512 faces: an unchanged copy of the
// source when either weight total is under 48 or the shift is negligible.
Rgb8Image harmonize_low_frequency(const Rgb8Image& source, const Rgb8Image& reference, const Plane512& mask);

}  // namespace zv::optimal_group_photo::ogp_face_composite
