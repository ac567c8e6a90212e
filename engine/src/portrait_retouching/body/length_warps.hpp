#pragma once

// Vertical body-length warps guided by the body keypoints: a band of the
// torso stretched or compressed with everything above it moved (waist and
// upper-body length, one function for both), and the image stretched below
// the waist line or below the hips. Each returns a new image of the input's
// size, a copy when it does not apply; none fails.

#include "common/image/working_rgb.hpp"
#include "portrait_retouching/face_inference/precompute_inputs.hpp"

namespace zv::body_length {

using face_inference::BodyPose;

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
