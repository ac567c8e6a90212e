#version 450
#extension GL_GOOGLE_include_directive : require
// HSL, the colour editor and the grading wheels of one pixel, in the CPU's
// order, linear ProPhoto in and out. Each stage runs only when the CPU
// would run it and a pixel a stage leaves alone is not touched, so values
// above 1 (and the CPU's untouched negatives) are kept. Kept as the GPU
// twin has always done: the HSL offsets are not smoothed over neighbours
// and get the chroma fade once, the wheels weigh by a cubic smoothstep and
// add their luminance offsets unconditionally, the cosines use 3.14159 and
// the conversion to HSL its own 1e-5 thresholds.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"
#include "portrait_retouching/gpu/compute/kernels/hsl_model.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) buffer OutputPixels { float output_pixels[]; };
#include "portrait_retouching/gpu/compute/kernels/color_grade_params.glsl"

const float PI_K = 3.14159;
const float ZONE_CENTRES[8] = float[8](0.0, 30.0, 60.0, 120.0, 180.0, 240.0, 270.0, 330.0);

// (hue, saturation, lightness, chroma). A hue only above a chroma of 1e-5;
// the saturation whenever mx + mn allows it.
vec4 rgb_to_hsl_k(vec3 c) {
  const float mx = max(c.r, max(c.g, c.b)), mn = min(c.r, min(c.g, c.b));
  const float d = mx - mn;
  const float l = (mx + mn) / 2.0;
  float h = 0.0;
  if (d > 1e-5) {
    if (abs(mx - c.r) < 1e-5) h = 60.0 * ((c.g - c.b) / d);
    else if (abs(mx - c.g) < 1e-5) h = 60.0 * ((c.b - c.r) / d + 2.0);
    else h = 60.0 * ((c.r - c.g) / d + 4.0);
    if (h < 0.0) h += 360.0;
  }
  float s;
  if (l > 0.5) s = d / (2.0 - mx - mn);
  else s = mx + mn > 1e-5 ? d / (mx + mn) : 0.0;
  return vec4(h, s, l, d);
}

float wrap_hue(float h) {
  if (h < 0.0) h += 360.0;
  if (h >= 360.0) h -= 360.0;
  return h;
}

float clamp0(float v) { return v > 0.0 ? v : 0.0; }  // NaN becomes 0
vec3 clamp0(vec3 c) { return vec3(clamp0(c.r), clamp0(c.g), clamp0(c.b)); }

float hsl_value(uint k) { return p.hsl[k / 4u][k % 4u]; }

bool hsl_active() {
  for (uint k = 0u; k < 24u; ++k)
    if (abs(hsl_value(k)) >= 1e-5) return true;
  return false;
}

vec3 apply_hsl(vec3 c) {
  const float fade = clamp((max(c.r, max(c.g, c.b)) - min(c.r, min(c.g, c.b))) / 0.06, 0.0, 1.0);
  if (fade < 1e-5) return c;
  const vec4 hsl = rgb_to_hsl_k(c);
  vec3 sums = vec3(0.0);
  float total = 0.0;
  for (uint z = 0u; z < 8u; ++z) {
    const float d = hue_distance(hsl.x, ZONE_CENTRES[z]);
    const float w = d < 30.0 ? (cos(PI_K * d / 30.0) + 1.0) / 2.0 : 0.0;
    if (w < 1e-5) continue;
    sums += vec3(hsl_value(3u * z), hsl_value(3u * z + 1u), hsl_value(3u * z + 2u)) * w;
    total += w;
  }
  if (total > 1.0) sums /= total;
  const vec3 o = sums * fade;  // hue, saturation and lightness offsets
  if (abs(o.x) < 1e-5 && abs(o.y) < 1e-5 && abs(o.z) < 1e-5) return c;
  const float hue = wrap_hue(hsl.x + 30.0 * o.x);
  const float sat = clamp(o.y > 0.0 ? hsl.y * (1.0 + o.y * (1.0 - hsl.y)) : hsl.y * (1.0 + o.y), 0.0, 1.0);
  const float light = abs(o.z) > 1e-5 ? max(hsl.z * (1.0 + 0.125 * o.z), 0.0) : hsl.z;
  return clamp0(hsl_to_rgb(hue, sat, light));
}

bool color_editor_active() { return abs(p.hue_shift) >= 1e-5 || abs(p.sat_shift) >= 1e-5 || abs(p.lum_shift) >= 1e-5; }

vec3 apply_color_editor(vec3 c) {
  const vec4 hsl = rgb_to_hsl_k(c);
  if (!(hsl.w >= 0.03)) return c;
  const float hard = p.hue_range / 2.0, soft = p.hue_range * (1.0 + p.smoothness);
  const float d = hue_distance(hsl.x, p.hue_center);
  float w;
  if (d <= hard) w = 1.0;
  else if (d >= soft) return c;
  else w = (cos(PI_K * (d - hard) / (soft - hard)) + 1.0) / 2.0;
  if (w < 1e-5) return c;
  const float weight = w * min(hsl.w / 0.06, 1.0);
  const float hue = wrap_hue(hsl.x + 30.0 * p.hue_shift * weight);
  const float a = p.sat_shift * weight;
  const float sat = clamp(p.sat_shift > 0.0 ? hsl.y * (1.0 + a * (1.0 - hsl.y)) : hsl.y * (1.0 + a), 0.0, 1.0);
  const float e = p.lum_shift * weight;
  float light = hsl.z;
  if (abs(e) > 1e-5)
    light = e > 0.0 ? pow(max(hsl.z, 1e-6), 1.0 / (1.0 + 0.8 * e)) : max(hsl.z * (1.0 + 0.45 * e), 0.0);
  return clamp0(hsl_to_rgb(hue, sat, light));
}

bool wheels_active() {
  return abs(p.sh_sat) >= 1e-5 || abs(p.sh_lum) >= 1e-5 || abs(p.mt_sat) >= 1e-5 || abs(p.mt_lum) >= 1e-5 ||
         abs(p.hi_sat) >= 1e-5 || abs(p.hi_lum) >= 1e-5 || abs(p.glob_sat) >= 1e-5 || abs(p.glob_lum) >= 1e-5;
}

// 2 (P − 0.5) of the fully saturated colour of hue h.
vec3 tint_vector(float h) {
  const float k = h / 360.0;
  return 2.0 * (vec3(hue_to_rgb(0.0, 1.0, k + 1.0 / 3.0), hue_to_rgb(0.0, 1.0, k), hue_to_rgb(0.0, 1.0, k - 1.0 / 3.0)) -
                0.5);
}

vec3 apply_tint_grading(vec3 c, float hue, float sat, float weight) {
  if (sat < 1e-5 || weight < 1e-5) return c;
  const float y0 = max(pp_lum(c), 0.0);
  const float amount = weight * sat * clamp(y0, 0.03, 1.0) * 0.7;
  c = clamp0(c + tint_vector(hue) * amount);
  const float y1 = pp_lum(c);
  if (y1 > 1e-6) c *= clamp(y0 / y1, 0.5, 2.0);
  return c;
}

vec3 apply_wheels(vec3 c) {
  const float mid = 0.5 - 0.35 * p.balance;
  const float spread = 0.1 + 0.4 * p.blending;
  const float lo = mid - spread, span = 2.0 * spread;
  const float t = clamp((pp_lum(c) - lo) / span, 0.0, 1.0);
  float hw = t * t * (3.0 - 2.0 * t);
  float sw = 1.0 - hw;
  float mw = 4.0 * sw * hw;
  const float total = sw + mw + hw;
  sw /= total, mw /= total, hw /= total;
  c = apply_tint_grading(c, p.sh_hue, p.sh_sat, sw);
  c = apply_tint_grading(c, p.mt_hue, p.mt_sat, mw);
  c = apply_tint_grading(c, p.hi_hue, p.hi_sat, hw);
  c = apply_tint_grading(c, p.glob_hue, p.glob_sat, 1.0);
  c += (p.sh_lum * sw + p.mt_lum * mw + p.hi_lum * hw + p.glob_lum) * 0.2;
  return clamp0(c);
}

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  vec3 c = vec3(input_pixels[3u * idx], input_pixels[3u * idx + 1u], input_pixels[3u * idx + 2u]);
  if (hsl_active()) c = apply_hsl(c);
  if (color_editor_active()) c = apply_color_editor(c);
  if (wheels_active()) c = apply_wheels(c);
  output_pixels[3u * idx] = c.r;
  output_pixels[3u * idx + 1u] = c.g;
  output_pixels[3u * idx + 2u] = c.b;
}
