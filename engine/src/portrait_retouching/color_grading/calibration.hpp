#pragma once

// Calibration: turns and scales the red, green and blue primaries around
// the D65 white in CIE xy and carries the change as one 3×3 matrix in
// linear ProPhoto; the shadow tint adds magenta (or green) below mid grey.

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"

namespace zv::color_grading {

// shadow tint, red hue, red sat, green hue, green sat, blue hue, blue sat
using CalibrationValues = std::array<float, 7>;

// Matrix mapping linear ProPhoto to linear ProPhoto for the turned
// primaries (identity within f32 rounding for all zeros). The first value
// (shadow tint) is not read. Error "calibration primaries matrix
// non-invertible" when |det| of the primaries matrix is below 1e-8.
Result<working_rgb::Mat3> build_calibration_matrix(const CalibrationValues& values);

// Processing-ready calibration: what the CPU loop and the GPU block read.
struct CalibrationPrepared {
  uint32_t active = 0;          // any |value| >= 1e-5: the stage runs
  uint32_t matrix_present = 0;  // 0 when the builder failed: tint only
  uint32_t tint_active = 0;     // |shadow tint| > 1e-5
  float shadow_tint = 0.0f;
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
CalibrationPrepared prepare_calibration(const CalibrationValues& values);

// One pixel in place: matrix (then clamp at 0), then shadow tint.
void calibrate_pixel(const CalibrationPrepared& prep, float* rgb);

// Writes `pixels` calibrated pixels of `in` to `out` (rows in parallel).
void calibrate_pixels(const CalibrationPrepared& prep, const float* in, float* out, std::size_t pixels);

// The stage on a whole image; returns a new image. Errors: the frame
// length check, naming "calibration". Values outside [-1, 1] are clamped.
Result<WorkingRgb> apply_calibration(const WorkingRgb& image, CalibrationValues values);

}  // namespace zv::color_grading
