#version 450
#extension GL_GOOGLE_include_directive : require
// Element-wise product of two planes.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer A { float a[]; };
layout(std430, binding = 1) readonly buffer B { float b[]; };
layout(std430, binding = 2) buffer Out { float out_plane[]; };
layout(std140, binding = 3) uniform Params {
  uint width;
  uint height;
  uint _pad0;
  uint _pad1;
} p;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  out_plane[idx] = a[idx] * b[idx];
}
