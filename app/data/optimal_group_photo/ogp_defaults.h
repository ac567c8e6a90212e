#pragma once

#include <optional>

namespace zv::ogp {

// Crop scale of a replaced or edited face, relative to the face box.
inline constexpr double kOgpCropScaleMin = 1.5;
inline constexpr double kOgpCropScaleMax = 2.8;
inline constexpr double kOgpCropScaleDefault = 2.3;

double ogpClampCropScale(double x);
// Earlier versions stored a percentage 0..100 of the range.
double ogpCropScaleFromLegacyReplaceRange(double v);
// None gives the default; above 10 is a legacy percentage; else clamped.
double ogpNormalizeCropScale(std::optional<double> value);

}  // namespace zv::ogp
