/*
 * Packs one frame's colour settings into the uniform block and curve buffer for the GPU. Most
 * values are copied as they are, while the matrix, exposure factor, contrast, brightness and
 * airlight are worked out here. Calibration and curves go through shared builder functions.
 */
#include "portrait_retouching/color_grading/color_grade_gpu_params.hpp"

#include <algorithm>
#include <cmath>

#include "portrait_retouching/color_grading/calibration.hpp"
#include "portrait_retouching/color_grading/curves.hpp"
#include "portrait_retouching/color_grading/dehaze.hpp"

namespace zv::color_grading {

ColorGradeGpuParams build_color_grade_gpu_params(const WorkingRgb& frame, const ColorGradeParams& p) {
  ColorGradeGpuParams out;
  // Fields not assigned below, such as toe_gamma and the wb rows, keep the neutral defaults of the
  // struct.
  ColorGradeUniform& u = out.block;
  u.width = frame.width;
  u.height = frame.height;
  // Identity rows tell the kernel the calibration stage is off, as on the CPU.
  if (auto m = build_calibration_matrix(p.calibration); m && prepare_calibration(p.calibration).active) {
    // The rows are copied one by one because each occupies 16 bytes in the block, with a fourth
    // float after its three.
    std::copy_n(m->data(), 3, u.calib_0);
    std::copy_n(m->data() + 3, 3, u.calib_1);
    std::copy_n(m->data() + 6, 3, u.calib_2);
  }
  u.shadow_tint = p.calibration[0];
  u.temp = p.global_temperature;
  u.tint = p.global_tint;
  // One stop doubles the light: exposure 1 gives 2, and -2 gives 0.25. Near zero the factor is
  // exactly 1.
  u.exp_mul = std::fabs(p.exposure) > 1e-5f ? std::exp2(p.exposure) : 1.0f;
  // Contrast from -1 to 1 maps to 0.5 to 1.5; the upper limit of 2 acts only on values above 2.
  u.contrast_g = std::clamp(1.0f + 0.5f * p.contrast, 0.5f, 2.0f);
  u.brightness_amt = p.color_brightness * 26.0f;
  u.dehaze = p.dehaze;
  u.dehaze_airlight = std::fabs(p.dehaze) > 1e-5f ? estimate_airlight(frame, p) : 1.0f;
  u.blacks = p.blacks;
  u.whites = p.whites;
  u.vibrance = p.vibrance;
  u.saturation = p.color_saturation;
  u.grain_amount = p.grain_amount;
  u.vignette_amount = p.lens_vignette;
  u.vignette_midpoint = p.lens_vignette_midpoint;
  u.hue_center = p.ce_hue_center;
  u.hue_range = p.ce_hue_range;
  u.smoothness = p.ce_smoothness;
  u.hue_shift = p.ce_hue_shift;
  u.sat_shift = p.ce_sat_shift;
  u.lum_shift = p.ce_lum_shift;
  u.sh_hue = p.cg_shadow_hue, u.sh_sat = p.cg_shadow_sat, u.sh_lum = p.cg_shadow_lum;
  u.mt_hue = p.cg_midtone_hue, u.mt_sat = p.cg_midtone_sat, u.mt_lum = p.cg_midtone_lum;
  u.hi_hue = p.cg_highlight_hue, u.hi_sat = p.cg_highlight_sat, u.hi_lum = p.cg_highlight_lum;
  u.gl_hue = p.cg_global_hue, u.gl_sat = p.cg_global_sat, u.gl_lum = p.cg_global_lum;
  u.blending = p.cg_blending;
  u.balance = p.cg_balance;
  std::copy(p.hsl.begin(), p.hsl.end(), u.hsl);
  out.lut = curve_table_buffer(p.curves);
  return out;
}

}  // namespace zv::color_grading
