/*
 * Translates a retouch record into the grading stages' struct by plain assignment, with no
 * clamping or scaling. Only the point lists and the crop switch change form on the way. The
 * neutrality test goes through the same translation, so it judges the very curves that grading
 * would receive. A colour field added to both structs has no effect until it is assigned here.
 */
#include "portrait_retouching/params/color_params_from_retouch.hpp"

namespace zv::params {

color_grading::ColorGradeParams color_params_from_retouch(const bridge::PortraitRetouchParams& p) {
  using color_grading::curve_points_from_flat;
  color_grading::ColorGradeParams c;
  // Each flat list holds x and y in turn, so 0, 0, 1, 1 becomes the two points (0, 0) and (1, 1).
  c.curves.curve_rgb_points = curve_points_from_flat(p.curveRgbPoints);
  c.curves.curve_luma_points = curve_points_from_flat(p.curveLumaPoints);
  c.curves.curve_red_points = curve_points_from_flat(p.curveRedPoints);
  c.curves.curve_green_points = curve_points_from_flat(p.curveGreenPoints);
  c.curves.curve_blue_points = curve_points_from_flat(p.curveBluePoints);
  c.curves.curve_highlights = p.curveHighlights;
  c.curves.curve_lights = p.curveLights;
  c.curves.curve_darks = p.curveDarks;
  c.curves.curve_shadows = p.curveShadows;
  c.curves.curve_shadow_split = p.curveShadowSplit;
  c.curves.curve_midtone_split = p.curveMidtoneSplit;
  c.curves.curve_highlight_split = p.curveHighlightSplit;

  c.lens_distortion = p.lensDistortion;
  // The switch becomes a number here, 1 for on and 0 for off.
  c.lens_constrain_crop = p.lensConstrainCrop ? 1 : 0;
  c.lens_vignette = p.lensVignette;
  c.lens_vignette_midpoint = p.lensVignetteMidpoint;
  c.lens_defringe_purple = p.lensDefringePurple;
  c.lens_defringe_green = p.lensDefringeGreen;

  // The order carries the meaning: eight colours from red to magenta, each as hue, saturation,
  // luminance. Blue is colour 5 counting from 0, so its saturation sits at 5 · 3 + 1 = 16.
  // Swapping two entries still compiles but sends a slider to the wrong colour.
  c.hsl = {p.hslRedHue,    p.hslRedSat,    p.hslRedLum,    p.hslOrangeHue,  p.hslOrangeSat,  p.hslOrangeLum,
           p.hslYellowHue, p.hslYellowSat, p.hslYellowLum, p.hslGreenHue,   p.hslGreenSat,   p.hslGreenLum,
           p.hslAquaHue,   p.hslAquaSat,   p.hslAquaLum,   p.hslBlueHue,    p.hslBlueSat,    p.hslBlueLum,
           p.hslPurpleHue, p.hslPurpleSat, p.hslPurpleLum, p.hslMagentaHue, p.hslMagentaSat, p.hslMagentaLum};

  c.cg_shadow_hue = p.cgShadowHue, c.cg_shadow_sat = p.cgShadowSat, c.cg_shadow_lum = p.cgShadowLum;
  c.cg_midtone_hue = p.cgMidtoneHue, c.cg_midtone_sat = p.cgMidtoneSat, c.cg_midtone_lum = p.cgMidtoneLum;
  c.cg_highlight_hue = p.cgHighlightHue, c.cg_highlight_sat = p.cgHighlightSat;
  c.cg_highlight_lum = p.cgHighlightLum;
  c.cg_global_hue = p.cgGlobalHue, c.cg_global_sat = p.cgGlobalSat, c.cg_global_lum = p.cgGlobalLum;
  c.cg_blending = p.colorGradingBlend;
  c.cg_balance = p.colorGradingBalance;

  c.ce_hue_center = p.ceHueCenter;
  c.ce_hue_range = p.ceHueRange;
  c.ce_smoothness = p.ceSmoothness;
  c.ce_hue_shift = p.ceHueShift, c.ce_sat_shift = p.ceSatShift, c.ce_lum_shift = p.ceLumShift;

  c.global_temperature = p.globalTemperature;
  c.global_tint = p.globalTint;
  c.exposure = p.exposure;
  c.contrast = p.contrast;
  c.color_brightness = p.colorBrightness;
  c.highlights = p.highlights;
  c.shadows = p.shadows;
  c.whites = p.whites;
  c.blacks = p.blacks;
  c.clarity = p.clarity;
  c.dehaze = p.dehaze;
  c.vibrance = p.vibrance;
  c.color_saturation = p.colorSaturation;

  // Positional as well: the shadow tint comes first, then a hue and saturation pair for red, green
  // and blue, seven values in all.
  c.calibration = {p.calibShadowTint, p.calibRedHue,   p.calibRedSat, p.calibGreenHue,
                   p.calibGreenSat,   p.calibBlueHue, p.calibBlueSat};

  c.sharpen_amount = p.sharpenAmount;
  c.sharpen_radius = p.sharpenRadius;
  c.sharpen_detail = p.sharpenDetail;
  c.noise_reduction = p.noiseReduction;
  c.nr_detail = p.nrDetail;
  c.nr_contrast = p.nrContrast;
  c.color_noise_reduction = p.colorNoiseReduction;
  c.cnr_detail = p.cnrDetail;
  c.cnr_smoothness = p.cnrSmoothness;
  c.grain_amount = p.grainAmount;
  return c;
}

bool curves_are_neutral(const bridge::PortraitRetouchParams& p) {
  // Converts the whole record although only the curves are read, which keeps a single place where
  // flat lists become points.
  return color_grading::curves_are_neutral(color_params_from_retouch(p).curves);
}

}  // namespace zv::params
