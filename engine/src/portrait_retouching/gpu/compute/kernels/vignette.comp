#version 450
#extension GL_GOOGLE_include_directive : require
// Vignette: brightens or darkens towards the corners with a smootherstep
// falloff that starts at the midpoint's share of the half-diagonal. A band
// of rows (height of them from row0) is placed in the whole frame's height.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) buffer OutputPixels { float output_pixels[]; };
layout(std140, binding = 2) uniform Params {
  uint width;
  uint height;
  float amount;
  float midpoint;
  uint row0;
  uint full_height;
  uint _pad0;
  uint _pad1;
} p;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const float cx = float(p.width) * 0.5;
  const float cy = float(p.full_height) * 0.5;
  precise const float u = (float(idx % p.width) - cx) / cx;
  precise const float v = (float(idx / p.width + p.row0) - cy) / cy;
  precise const float dist = sqrt(u * u + v * v);
  // Clamped as the CPU step clamps it: a midpoint of 1 would leave no span.
  const float start = clamp(p.midpoint, 0.01, 0.99) * 1.414;
  const float span = 1.414 - start;
  precise const float t = clamp((dist - start) / span, 0.0, 1.0);
  precise const float f = t * t * t * (t * (6.0 * t - 15.0) + 10.0);
  precise const float factor = p.amount > 0.0 ? 1.0 + p.amount * 0.55 * f : exp2(p.amount * 2.5 * f);
  const uint base = idx * 3u;
  for (uint k = 0u; k < 3u; ++k) output_pixels[base + k] = max(input_pixels[base + k] * factor, 0.0);
}
