#version 450
#extension GL_GOOGLE_include_directive : require
// The tone curves and vibrance/saturation of one pixel on its gamma-1.8
// values, linear ProPhoto in and out. A table runs only where its flag is
// set, as on the CPU, so a neutral table keeps values above 1.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) buffer OutputPixels { float output_pixels[]; };
#include "portrait_retouching/gpu/compute/kernels/color_grade_params.glsl"
// Six 256-entry tables (parametric, master, red, green, blue, luminance),
// then one flag per table: 1 where it applies.
layout(std430, binding = 3) readonly buffer CurveTables { float curve_tables[]; };

const uint TABLE_FLAGS = 6u * 256u;

bool table_applies(uint t) { return curve_tables[TABLE_FLAGS + t] > 0.5; }

// Input clamped to [0, 1]; NaN reads entry 0, where the CPU's cast is undefined.
float lut_eval(uint t, float v) {
  const float s = (v > 0.0 ? min(v, 1.0) : 0.0) * 255.0;
  const uint k = min(uint(s), 254u);
  const float f = s - float(k);
  return curve_tables[t * 256u + k] * (1.0 - f) + curve_tables[t * 256u + k + 1u] * f;
}

float pp_lum(vec3 c) { return (0.2880402 * c.r + 0.7118741 * c.g) + 0.0000857 * c.b; }
float pp_to_gamma(float v) { return v > 0.0 ? pow(v, 0.5555556) : 0.0; }
float pp_from_gamma(float v) { return v > 0.0 ? pow(v, 1.8) : 0.0; }

vec3 apply_curves(vec3 c) {
  for (uint t = 0u; t < 2u; ++t)
    if (table_applies(t)) c = vec3(lut_eval(t, c.r), lut_eval(t, c.g), lut_eval(t, c.b));
  if (table_applies(2u)) c.r = lut_eval(2u, c.r);
  if (table_applies(3u)) c.g = lut_eval(3u, c.g);
  if (table_applies(4u)) c.b = lut_eval(4u, c.b);
  if (table_applies(5u)) {
    const float y = pp_lum(c);
    if (y > 1e-6) c *= lut_eval(5u, min(y, 1.0)) / y;
  }
  return c;
}

vec3 apply_vibrance(vec3 c) {
  const float a = (c.r + c.g + c.b) / 3.0;
  float v = 0.0;
  if (abs(p.vibrance) > 1e-5) {
    const vec3 d3 = vec3(a) - c;
    v = p.vibrance * (1.0 - pow(sqrt(dot(d3, d3)), abs(p.vibrance)));
  }
  const float f = (abs(p.saturation) > 1e-5 ? 1.0 + p.saturation : 1.0) + v;
  const vec3 out_c = vec3(a) + f * (c - vec3(a));
  return vec3(out_c.r > 0.0 ? out_c.r : 0.0, out_c.g > 0.0 ? out_c.g : 0.0, out_c.b > 0.0 ? out_c.b : 0.0);
}

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  vec3 g = vec3(pp_to_gamma(input_pixels[3u * idx]), pp_to_gamma(input_pixels[3u * idx + 1u]),
                pp_to_gamma(input_pixels[3u * idx + 2u]));
  g = apply_curves(g);
  if (abs(p.vibrance) > 1e-5 || abs(p.saturation) > 1e-5) g = apply_vibrance(g);
  output_pixels[3u * idx] = pp_from_gamma(g.r);
  output_pixels[3u * idx + 1u] = pp_from_gamma(g.g);
  output_pixels[3u * idx + 2u] = pp_from_gamma(g.b);
}
