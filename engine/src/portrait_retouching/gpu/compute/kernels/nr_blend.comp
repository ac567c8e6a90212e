#version 450
#extension GL_GOOGLE_include_directive : require
// Moves a channel towards its filtered value by the strength and mixes the
// unfiltered value back by the contrast share. Only negatives are cut, so
// values above white keep their headroom as on the CPU.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Src { float src[]; };
layout(std430, binding = 1) readonly buffer Filtered { float filtered[]; };
layout(std430, binding = 2) buffer OutPlane { float out_plane[]; };
layout(std140, binding = 3) uniform Params {
  uint width;
  uint height;
  float strength;
  float contrast_mix;
} p;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const float v0 = src[idx];
  float v = v0 + (filtered[idx] - v0) * p.strength;
  if (abs(p.contrast_mix) > 1e-5) v = v * (1.0 - p.contrast_mix) + v0 * p.contrast_mix;
  out_plane[idx] = max(v, 0.0);
}
