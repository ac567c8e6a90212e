#pragma once

// The colour values of one frame as the GPU colour kernels read them: one
// uniform block (std140, 352 bytes, the kernels declare the same `Params`)
// and the six 256-entry curve tables. The calibration matrix, the dehaze
// airlight and the tables are computed here once per frame.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "portrait_retouching/color_grading/color_grade_params.hpp"

namespace zv::color_grading {

struct ColorGradeUniform {
  uint32_t width = 0, height = 0;
  uint32_t _pad0[2] = {};
  float calib_0[3] = {1, 0, 0};
  float _pad1 = 0;
  float calib_1[3] = {0, 1, 0};
  float _pad2 = 0;
  float calib_2[3] = {0, 0, 1};
  float shadow_tint = 0, temp = 0, tint = 0, exp_mul = 1, contrast_g = 1, brightness_amt = 0, dehaze = 0,
        dehaze_airlight = 1, blacks = 0, whites = 0, toe_gamma = 1, vibrance = 0, saturation = 0, grain_amount = 0,
        vignette_amount = 0, vignette_midpoint = 0.5f, hue_center = 0, hue_range = 30, smoothness = 0.5f,
        hue_shift = 0, sat_shift = 0, lum_shift = 0;
  float sh_hue = 0, sh_sat = 0, sh_lum = 0, mt_hue = 0, mt_sat = 0, mt_lum = 0, hi_hue = 0, hi_sat = 0, hi_lum = 0,
        gl_hue = 0, gl_sat = 0, gl_lum = 0, blending = 0.5f, balance = 0;
  float _pad3 = 0;
  float hsl[24] = {};  // six vec4: zone z, component c at 3z + c
  float wb_0[3] = {1, 0, 0};
  float _pad4 = 0;
  float wb_1[3] = {0, 1, 0};
  float _pad5 = 0;
  float wb_2[3] = {0, 0, 1};
  float _pad6 = 0;
};
static_assert(sizeof(ColorGradeUniform) == 352);
static_assert(offsetof(ColorGradeUniform, calib_0) == 16 && offsetof(ColorGradeUniform, calib_1) == 32 &&
              offsetof(ColorGradeUniform, calib_2) == 48 && offsetof(ColorGradeUniform, shadow_tint) == 60 &&
              offsetof(ColorGradeUniform, toe_gamma) == 100 && offsetof(ColorGradeUniform, sh_hue) == 148 &&
              offsetof(ColorGradeUniform, balance) == 200 && offsetof(ColorGradeUniform, hsl) == 208 &&
              offsetof(ColorGradeUniform, wb_0) == 304 && offsetof(ColorGradeUniform, wb_1) == 320 &&
              offsetof(ColorGradeUniform, wb_2) == 336);


struct ColorGradeGpuParams {
  ColorGradeUniform block;
  // The curve buffer (curve_table_buffer): parametric, master, red, green,
  // blue, luminance tables, then their six "applies" flags.
  std::vector<float> lut;
};

// `params` must be sanitized. Reads the frame's pixels only for the airlight
// (when dehaze is not neutral). Cannot fail.
ColorGradeGpuParams build_color_grade_gpu_params(const WorkingRgb& frame, const ColorGradeParams& params);

}  // namespace zv::color_grading
