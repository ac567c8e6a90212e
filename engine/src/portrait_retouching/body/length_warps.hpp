#pragma once

// Vertical body-length warps guided by the body keypoints: a band of the
// torso stretched or compressed with everything above it moved (waist and
// upper-body length, one function for both), and the image stretched below
// the waist line or below the hips. Each returns a new image of the input's
// size, a copy when it does not apply; none fails.

#include "common/image/working_rgb.hpp"
#include "portrait_retouching/face_inference/precompute_inputs.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace zv::body_length {

using face_inference::BodyPose;

// Output pixel (x, y) takes column x of the input at this row (before the
// clamp to the image), rows interpolated linearly.
using RowSource = std::function<float(uint32_t x, uint32_t y)>;

// The row maps the three warps below resample by; none where they leave
// the image as it is.
std::optional<RowSource> torso_band_source(uint32_t width, uint32_t height, const BodyPose* pose, float value);
std::optional<RowSource> below_waist_source(uint32_t width, uint32_t height, const BodyPose* pose, float value);
std::optional<RowSource> below_hips_source(uint32_t width, uint32_t height, const BodyPose* pose, float value);

// The input rows [*low, *high) that output rows first … last − 1 of an
// image of width × height read through `source`.
void row_source_span(const RowSource& source, uint32_t width, uint32_t height, uint32_t first, uint32_t last,
                     uint32_t& low, uint32_t& high);
// Rows first … last − 1 of the resampled image from `band`, the input's
// rows from `band_first` on (holding the span above).
WorkingRgb resample_band(const WorkingRgb& band, uint32_t band_first, uint32_t height, const RowSource& source,
                         uint32_t first, uint32_t last);

// Images lower than 14 rows are left unchanged: the band's limits contradict
// each other there.
WorkingRgb stretch_torso_band(const WorkingRgb& image, const BodyPose* pose, float value);

// The waist line must lie 8 rows below the shoulders and 6 above the hips;
// where both cannot hold, the hip bound wins.
WorkingRgb lengthen_below_waist(const WorkingRgb& image, const BodyPose* pose, float value);
WorkingRgb lengthen_below_hips(const WorkingRgb& image, const BodyPose* pose, float value);

}  // namespace zv::body_length

namespace zv::waist_length_warp {
inline WorkingRgb stretch_torso_band(const WorkingRgb& image, const body_length::BodyPose* pose, float value) {
  return body_length::stretch_torso_band(image, pose, value);
}
}  // namespace zv::waist_length_warp

namespace zv::upper_body_length_warp {
inline WorkingRgb stretch_torso_band(const WorkingRgb& image, const body_length::BodyPose* pose, float value) {
  return body_length::stretch_torso_band(image, pose, value);
}
}  // namespace zv::upper_body_length_warp
