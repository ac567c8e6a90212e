#include "portrait_retouching/color_grading/grade_colors.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "portrait_retouching/color_grading/calibration.hpp"
#include "portrait_retouching/color_grading/color_editor.hpp"
#include "portrait_retouching/color_grading/curves.hpp"
#include "portrait_retouching/color_grading/dehaze.hpp"
#include "portrait_retouching/color_grading/detail.hpp"
#include "portrait_retouching/color_grading/grading_wheels.hpp"
#include "portrait_retouching/color_grading/grain.hpp"
#include "portrait_retouching/color_grading/hsl.hpp"
#include "portrait_retouching/color_grading/lens.hpp"
#include "portrait_retouching/color_grading/stage_checks.hpp"
#include "portrait_retouching/color_grading/tone.hpp"
#include "portrait_retouching/color_grading/tone_equalizer.hpp"
#include "portrait_retouching/color_grading/vibrance.hpp"
#include "portrait_retouching/color_grading/white_balance.hpp"

namespace zv::color_grading {

namespace {

bool tone_block_runs(const ColorGradeParams& p) {
  return any_above(p.exposure, p.contrast, p.color_brightness, p.highlights, p.shadows, p.whites, p.blacks,
                   p.clarity, p.dehaze, p.vibrance, p.color_saturation) ||
         !curves_are_neutral(p.curves);
}

std::vector<float> run_tone_block(const WorkingRgb& input, const std::vector<float>& current,
                                  const ColorGradeParams& p) {
  const uint32_t w = input.width, h = input.height;
  // The airlight is read from the call's input, not the current image.
  const float airlight = std::fabs(p.dehaze) > 1e-5f ? estimate_airlight(input, p) : 1.0f;
  const ToneFirstPassPrepared first = prepare_tone_first_pass(p, airlight);
  std::vector<float> r, g, b;
  tone_first_pass(first, current.data(), w, h, r, g, b);
  apply_shadows_highlights(prepare_shadows_highlights(p.shadows, p.highlights), r, g, b, w, h);
  if (!curves_are_neutral(p.curves)) apply_tone_curves(prepare_curves(p.curves), r, g, b);
  std::vector<float> out;
  apply_vibrance_saturation(prepare_vibrance(p.vibrance, p.color_saturation), r, g, b, out);
  const ClarityPrepared clarity = prepare_clarity(p.clarity, w, h);
  if (clarity.active) out = apply_clarity(clarity, out, w, h);
  return out;
}

}  // namespace

Result<WorkingRgb> grade_colors_cpu(const WorkingRgb& image, const ColorGradeParams& raw) {
  if (auto ok = check_frame("color_grading", image.data.size(), image.width, image.height); !ok) return ok.error();
  ColorGradeParams p = raw;
  sanitize(p);
  const uint32_t w = image.width, h = image.height;
  std::vector<float> cur = image.data;
  if (w == 0 || h == 0) return WorkingRgb{std::move(cur), w, h};
  const std::size_t pixels = std::size_t(w) * h;

  const CalibrationPrepared calib = prepare_calibration(p.calibration);
  if (calib.active) {
    std::vector<float> next(cur.size());
    calibrate_pixels(calib, cur.data(), next.data(), pixels);
    cur = std::move(next);
  }
  const WhiteBalancePrepared wb = prepare_white_balance(p.global_temperature, p.global_tint);
  if (wb.active) {
    std::vector<float> next(cur.size());
    white_balance_pixels(wb, cur.data(), next.data(), pixels);
    cur = std::move(next);
  }
  if (tone_block_runs(p)) cur = run_tone_block(image, cur, p);

  const HslPrepared hsl = prepare_hsl(p.hsl);
  if (hsl.active) cur = apply_hsl(hsl, cur, w, h);
  const ColorEditorPrepared editor = prepare_color_editor(p.ce_hue_center, p.ce_hue_range, p.ce_smoothness,
                                                          p.ce_hue_shift, p.ce_sat_shift, p.ce_lum_shift);
  if (editor.active) cur = apply_color_editor(editor, cur);
  const WheelsPrepared wheels = prepare_wheels(p);
  if (wheels.active) cur = apply_grading_wheels(wheels, cur);

  if (any_at_least(p.sharpen_amount, p.noise_reduction, p.color_noise_reduction)) {
    const LuminanceNoisePrepared nr = prepare_luminance_noise(p.noise_reduction, p.nr_detail, p.nr_contrast);
    if (nr.active) cur = reduce_luminance_noise(nr, cur, w, h);
    const ColorNoisePrepared cnr = prepare_color_noise(p.color_noise_reduction, p.cnr_detail, p.cnr_smoothness);
    if (cnr.active) cur = reduce_color_noise(cnr, cur, w, h);
    const SharpenPrepared sharp = prepare_sharpen(p.sharpen_amount, p.sharpen_radius, p.sharpen_detail);
    if (sharp.active) cur = sharpen(sharp, cur, w, h);
  }
  const GrainPrepared grain = prepare_grain(p.grain_amount);
  if (grain.active) cur = apply_grain(grain, cur, w, h);

  if (any_at_least(p.lens_distortion, p.lens_vignette, p.lens_defringe_purple, p.lens_defringe_green)) {
    const DistortionPrepared dist = prepare_distortion(p.lens_distortion, p.lens_constrain_crop != 0, w, h);
    if (dist.active) cur = correct_distortion(dist, cur, w, h);
    const VignettePrepared vig = prepare_vignette(p.lens_vignette, p.lens_vignette_midpoint, w, h);
    if (vig.active) apply_vignette(vig, cur, w, h);
    const DefringePrepared fringe = prepare_defringe(p.lens_defringe_purple, p.lens_defringe_green);
    if (fringe.active) defringe(fringe, cur, w, h);
  }
  return WorkingRgb{std::move(cur), w, h};
}

}  // namespace zv::color_grading
