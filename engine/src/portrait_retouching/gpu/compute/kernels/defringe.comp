#version 450
#extension GL_GOOGLE_include_directive : require
// Defringe: near strong luminance edges, desaturates pixels whose hue lies
// in the purple or the green window. The edge is measured against the
// frame's own largest edge, so the strength means the same on every image.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"
#include "portrait_retouching/gpu/compute/kernels/hsl_model.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) buffer OutputPixels { float output_pixels[]; };
layout(std140, binding = 2) uniform Params {
  uint width;
  uint height;
  float purple_amount;
  float green_amount;
} p;
// Written by defringe_edge_max: the float bits of the largest edge.
layout(std430, binding = 3) readonly buffer EdgeMax { float edge_max[]; };

#include "portrait_retouching/gpu/compute/kernels/defringe_edge.glsl"

const float PI = 3.14159265358979;

float window_weight(float hue, float centre, float half_width) {
  const float d = hue_distance(hue, centre);
  return d < half_width ? (cos(PI * d / half_width) + 1.0) / 2.0 : 0.0;
}

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const uint base = idx * 3u;
  const vec3 c = vec3(input_pixels[base], input_pixels[base + 1u], input_pixels[base + 2u]);
  vec3 outc = c;
  const bool big_enough = p.width >= 3u && p.height >= 3u;
  const float inv = 1.0 / max(edge_max[0], 1e-6);
  const float e = big_enough ? min(defringe_edge_at(idx % p.width, idx / p.width) * inv, 1.0) : 0.0;
  if (e >= 0.05) {
    const vec4 hsl = rgb_to_hsl(c);
    const float hue = hsl.w >= 1e-6 ? hsl.x : 0.0;
    const float s = hsl.w >= 1e-6 ? hsl.y : 0.0;
    const float wp = p.purple_amount > 1e-5 ? window_weight(hue, 300.0, 50.0) * e * p.purple_amount : 0.0;
    const float wg = p.green_amount > 1e-5 ? window_weight(hue, 125.0, 55.0) * e * p.green_amount : 0.0;
    const float desat = min(wp + wg, 1.0);
    if (desat >= 1e-5) {
      const float s2 = s * (1.0 - desat);
      if (abs(s2) < 1e-6) {
        outc = vec3(hsl.z);
      } else {
        const float l = hsl.z;
        const float q = l < 0.5 ? l * (1.0 + s2) : l + s2 - l * s2;
        const float p0 = 2.0 * l - q;
        const float h = hue / 360.0;
        outc = vec3(hue_to_rgb(p0, q, fract(h + 1.0 / 3.0)), hue_to_rgb(p0, q, fract(h)),
                    hue_to_rgb(p0, q, fract(h - 1.0 / 3.0)));
      }
      outc = max(outc, vec3(0.0));
    }
  }
  output_pixels[base] = outc.r;
  output_pixels[base + 1u] = outc.g;
  output_pixels[base + 2u] = outc.b;
}
