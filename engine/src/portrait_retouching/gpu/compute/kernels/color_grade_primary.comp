#version 450
#extension GL_GOOGLE_include_directive : require
// Calibration, shadow tint, white balance, exposure, dehaze, brightness,
// contrast and blacks/whites of one pixel, linear ProPhoto in and out.
// Each step runs only when the CPU pipeline would run it; identity
// calibration rows mean the calibration stage is off.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"
#include "portrait_retouching/gpu/compute/kernels/colour_convert.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) buffer OutputPixels { float output_pixels[]; };
#include "portrait_retouching/gpu/compute/kernels/color_grade_params.glsl"
// The white-balance model with this frame's temperature and tint folded in
// (56 coefficients per channel over the monomials of degree 0 to 5 in the
// encoded r, g, b, as the CPU evaluates it), then the engine's ProPhoto to
// linear sRGB matrix and its inverse, row-major: the CPU's exact values.
layout(std430, binding = 3) readonly buffer WbFolded { float wb_folded[]; };

const uint WB_COLOUR_TERMS = 56u;
const uint TO_SRGB = 3u * WB_COLOUR_TERMS;
const uint FROM_SRGB = TO_SRGB + 9u;

vec3 mat_at(uint base, vec3 c) {
  return vec3(wb_folded[base] * c.r + wb_folded[base + 1u] * c.g + wb_folded[base + 2u] * c.b,
              wb_folded[base + 3u] * c.r + wb_folded[base + 4u] * c.g + wb_folded[base + 5u] * c.b,
              wb_folded[base + 6u] * c.r + wb_folded[base + 7u] * c.g + wb_folded[base + 8u] * c.b);
}
vec3 to_lin_srgb(vec3 c) { return mat_at(TO_SRGB, c); }
vec3 from_lin_srgb(vec3 c) { return mat_at(FROM_SRGB, c); }

float protect_edge(float e0, float e1, float x) {
  const float u = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return u * u * (3.0 - 2.0 * u);
}

// Monomials in the engine's order: 1, then each degree from the previous
// one, factors never decreasing.
vec3 white_balance_encoded(vec3 c) {
  const float v[3] = float[3](c.r, c.g, c.b);
  float f[56];
  uint last[56];
  f[0] = 1.0;
  last[0] = 0u;
  uint n = 1u, prev_begin = 0u, prev_end = 1u;
  for (uint degree = 1u; degree <= 5u; ++degree) {
    const uint begin = n;
    for (uint m = prev_begin; m < prev_end; ++m)
      for (uint k = degree == 1u ? 0u : last[m]; k < 3u; ++k) {
        f[n] = f[m] * v[k];
        last[n] = k;
        ++n;
      }
    prev_begin = begin;
    prev_end = n;
  }
  vec3 model = vec3(0.0);
  for (uint i = 0u; i < WB_COLOUR_TERMS; ++i) {
    model.r += wb_folded[i] * f[i];
    model.g += wb_folded[WB_COLOUR_TERMS + i] * f[i];
    model.b += wb_folded[2u * WB_COLOUR_TERMS + i] * f[i];
  }
  const float luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  const float protect = protect_edge(0.0, 0.02, luma) * protect_edge(1.0, 0.98, luma);
  return clamp(c + protect * (model - c), 0.0, 1.0);
}

const float BW_Y_MAX = 1.0397539;

float pp_lum(vec3 c) { return (0.2880402 * c.r + 0.7118741 * c.g) + 0.0000857 * c.b; }
float pp_to_gamma(float v) { return v > 0.0 ? pow(v, 0.5555556) : 0.0; }
float pp_from_gamma(float v) { return v > 0.0 ? pow(v, 1.8) : 0.0; }
// NaN becomes 0, as the CPU's clamp.
vec3 clamp0(vec3 c) {
  return vec3(c.r > 0.0 ? c.r : 0.0, c.g > 0.0 ? c.g : 0.0, c.b > 0.0 ? c.b : 0.0);
}

bool calibration_on() {
  return p.calib_0 != vec3(1.0, 0.0, 0.0) || p.calib_1 != vec3(0.0, 1.0, 0.0) || p.calib_2 != vec3(0.0, 0.0, 1.0);
}

vec3 primary_stack_at(uint idx) {
  vec3 c = vec3(input_pixels[3u * idx], input_pixels[3u * idx + 1u], input_pixels[3u * idx + 2u]);
  if (calibration_on()) c = clamp0(vec3(dot(p.calib_0, c), dot(p.calib_1, c), dot(p.calib_2, c)));
  if (abs(p.shadow_tint) > 1e-5) {
    const float lum = pp_lum(c);
    const float w = lum < 0.5 ? (1.0 - 2.0 * lum) * (1.0 - 2.0 * lum) : 0.0;
    if (w > 0.0) {
      const float shift = w * p.shadow_tint * 0.08;
      c = vec3(max(c.r + shift / 2.0, 0.0), max(c.g - shift, 0.0), max(c.b + shift / 2.0, 0.0));
    }
  }
  if (abs(p.temp) > 1e-4 || abs(p.tint) > 1e-4) {
    const vec3 lin = clamp(to_lin_srgb(c), 0.0, 1.0);
    const vec3 v = vec3(lin_to_srgb(lin.r), lin_to_srgb(lin.g), lin_to_srgb(lin.b));
    const vec3 w = white_balance_encoded(v);
    c = max(from_lin_srgb(vec3(srgb_to_lin(w.r), srgb_to_lin(w.g), srgb_to_lin(w.b))), 0.0);
  }
  if (p.exp_mul != 1.0) c *= p.exp_mul;
  return c;
}

float dark_at(int x, int y) {
  const uint cx = uint(clamp(x, 0, int(p.width) - 1)), cy = uint(clamp(y, 0, int(p.height) - 1));
  const vec3 c = primary_stack_at(cy * p.width + cx);
  return min(c.r, min(c.g, c.b));
}

float dehaze_slider_factor_w(float d) {
  const float mag = min(pow(abs(d), 0.88) * 1.12, 1.0);
  return d < 0.0 ? -mag : mag;
}

// The warm cast that lifting haze leaves, taken back in linear sRGB.
vec3 neutralize_warm_pp(vec3 c, float f, float dark_n) {
  const float kw = f * 0.07 * (1.0 - 0.4 * dark_n);
  if (kw < 1e-6) return c;
  const vec3 lin = to_lin_srgb(c);
  const float y = clamp(0.2126 * lin.r + 0.7152 * lin.g + 0.0722 * lin.b, 0.0, 1.0);
  const float w = kw * y;
  return from_lin_srgb(
      vec3(max(lin.r * (1.0 - 0.5 * w), 0.0), lin.g * (1.0 - 0.08 * w), min(lin.b * (1.0 + 0.65 * w), 4.0)));
}

vec3 apply_dehaze(vec3 c, float smoothed_dark) {
  const float d = clamp(p.dehaze, -1.0, 1.0);
  const float a = max(p.dehaze_airlight, 1e-4);
  const float dark_n = clamp(smoothed_dark / a, 1e-4, 1.0);
  const float f = dehaze_slider_factor_w(d);
  if (d < 0.0) {
    const float veil = min(-f * 0.58 * 1.45 * (0.28 + 0.72 * dark_n), 0.82);
    return c * (1.0 - veil) + a * veil;
  }
  const float t = max(1.0 - 0.96 * (f * 0.58) * dark_n, 0.06);
  c = (c - a * (1.0 - t)) / t;
  return d > 1e-5 ? neutralize_warm_pp(c, f, dark_n) : c;
}

float lab_f(float t) { return t > 0.008856452 ? pow(t, 1.0 / 3.0) : t / 0.12841856 + 0.13793103; }
float lab_f_inv(float t) { return t > 0.20689656 ? t * t * t : 0.12841856 * (t - 0.13793103); }

// Lifts L* in the mid-tones (D50 Lab of ProPhoto); a* and b* stay, so the
// channel proportions may change.
vec3 apply_brightness(vec3 c) {
  const float mx = max(c.r, max(c.g, c.b)), mn = min(c.r, min(c.g, c.b));
  if (mx < 1e-12) return c;
  if (mn > 0.999 && mx - mn < 0.001) return c;
  const float x = 0.7976749 * c.r + 0.1351917 * c.g + 0.0313534 * c.b;
  const float y = 0.2880402 * c.r + 0.7118741 * c.g + 0.0000857 * c.b;
  const float z = 0.82521 * c.b;
  const float fx = lab_f(max(x / 0.96422, 0.0)), fy = lab_f(max(y, 0.0)), fz = lab_f(max(z / 0.82521, 0.0));
  float l = 116.0 * fy - 16.0;
  const float t = clamp(l / 100.0, 0.0, 1.0);
  l = clamp(l + 4.0 * t * (1.0 - t) * p.brightness_amt, 0.0, 100.0);
  const float gy = (l + 16.0) / 116.0;
  const vec3 xyz = vec3(0.96422 * lab_f_inv(500.0 * (fx - fy) / 500.0 + gy), lab_f_inv(gy),
                        0.82521 * lab_f_inv(gy - 200.0 * (fy - fz) / 200.0));
  return clamp0(vec3(1.3459433 * xyz.x - 0.2556075 * xyz.y - 0.0511118 * xyz.z,
                     -0.5445988 * xyz.x + 1.5081671 * xyz.y + 0.0205351 * xyz.z, 1.2118126 * xyz.z));
}

float apply_contrast(float v, float g) {
  const float c = clamp(v, 0.0, 1.0);
  const float y = c <= 0.5 ? 0.5 * pow(2.0 * c, g) : 1.0 - 0.5 * pow(2.0 * (1.0 - c), g);
  return v > 1.0 ? y + (v - 1.0) * g : y;
}

// Five- and seven-knot tables of the perceptual shift, in 0..255 units.
float bw_lerp5(float t, float d1, float d2, float d3) {
  const float k[5] = float[5](0.0, 64.0, 128.0, 191.0, 255.0);
  const float d[5] = float[5](0.0, d1, d2, d3, 0.0);
  t = clamp(t, 0.0, 1.0);
  int i = 0;
  while (i < 3 && !(t <= k[i + 1] / 255.0)) ++i;
  const float x0 = k[i] / 255.0, x1 = k[i + 1] / 255.0;
  const float u = (t - x0) / (x1 - x0);
  return (d[i] + u * (d[i + 1] - d[i])) / 255.0;
}

float bw_lerp7(float t, float k5, float d1, float d2, float d3, float d4, float d5) {
  const float k[7] = float[7](0.0, 51.0, 102.0, 153.0, 204.0, k5, 255.0);
  const float d[7] = float[7](0.0, d1, d2, d3, d4, d5, 0.0);
  t = clamp(t, 0.0, 1.0);
  int i = 0;
  while (i < 5 && !(t <= k[i + 1] / 255.0)) ++i;
  const float x0 = k[i] / 255.0, x1 = k[i + 1] / 255.0;
  const float u = (t - x0) / (x1 - x0);
  return (d[i] + u * (d[i + 1] - d[i])) / 255.0;
}

float y_lin_to_percept_bw(float y) { return clamp(min(pow(max(y, 0.0), 1.0 / 1.8), 1.0), 0.0, 1.0); }
float percept_to_y_lin_bw(float t) { return min(pow(max(t, 0.0), 1.8), BW_Y_MAX); }

float map_blacks_whites_percept(float t, float blacks, float whites) {
  if (abs(blacks) > 1e-6) {
    const float d = blacks > 0.0 ? bw_lerp5(t, 21.0, 18.0, 6.5) : bw_lerp5(t, 59.5, 37.5, 14.5);
    t = blacks > 0.0 ? min(t + blacks * d, 1.0) : max(t + blacks * d, 0.0);
  }
  if (abs(whites) > 1e-6) {
    const float d = whites > 0.0 ? bw_lerp7(t, 217.0, 9.0, 35.5, 54.5, 50.0, 38.0)
                                 : bw_lerp7(t, 242.0, 1.0, 5.0, 12.5, 21.5, 23.0);
    t = whites > 0.0 ? min(t + whites * d, 1.0) : max(t + whites * d, 0.0);
  }
  return t;
}

// Moves the luminance only, keeping the channel ratios; gamma-1.8 in and out.
vec3 apply_bw_luma_only(vec3 g) {
  const vec3 lin = vec3(pp_from_gamma(g.r), pp_from_gamma(g.g), pp_from_gamma(g.b));
  const float blacks = clamp(p.blacks, -1.0, 1.0), whites = clamp(p.whites, -1.0, 1.0);
  const float y0 = pp_lum(lin);
  float y2;
  if (y0 > BW_Y_MAX) y2 = y0;
  else if (abs(blacks) < 1e-6 && abs(whites) < 1e-6) y2 = max(y0, 0.0);
  else y2 = percept_to_y_lin_bw(map_blacks_whites_percept(y_lin_to_percept_bw(y0), blacks, whites));
  const float ratio = max(y0 > 1e-9 ? y2 / y0 : 1.0, 0.0);
  const vec3 out_lin = max(lin * ratio, 0.0);
  return vec3(pp_to_gamma(out_lin.r), pp_to_gamma(out_lin.g), pp_to_gamma(out_lin.b));
}

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  vec3 c = primary_stack_at(idx);
  if (abs(p.dehaze) > 1e-5) {
    const int x = int(idx % p.width), y = int(idx / p.width);
    float sum = 0.0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) sum += dark_at(x + dx, y + dy);
    c = apply_dehaze(c, sum / 9.0);
  }
  c = clamp0(c);
  if (abs(p.brightness_amt) > 1e-5) c = clamp0(apply_brightness(c));
  vec3 g = vec3(pp_to_gamma(c.r), pp_to_gamma(c.g), pp_to_gamma(c.b));
  if (abs(p.contrast_g - 1.0) > 1e-5)
    g = vec3(apply_contrast(g.r, p.contrast_g), apply_contrast(g.g, p.contrast_g), apply_contrast(g.b, p.contrast_g));
  if (abs(p.whites) > 1e-5 || abs(p.blacks) > 1e-5) g = apply_bw_luma_only(g);
  output_pixels[3u * idx] = pp_from_gamma(max(g.r, 0.0));
  output_pixels[3u * idx + 1u] = pp_from_gamma(max(g.g, 0.0));
  output_pixels[3u * idx + 2u] = pp_from_gamma(max(g.b, 0.0));
}
