#version 450
#extension GL_GOOGLE_include_directive : require
// The guided filter's output: mean a × guide + mean b.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer MeanA { float mean_a[]; };
layout(std430, binding = 1) readonly buffer MeanB { float mean_b[]; };
layout(std430, binding = 2) readonly buffer Guide { float guide[]; };
layout(std430, binding = 3) buffer OutQ { float out_q[]; };
layout(std140, binding = 4) uniform Params {
  uint width;
  uint height;
  uint _pad0;
  uint _pad1;
} p;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  precise const float q = mean_a[idx] * guide[idx] + mean_b[idx];
  out_q[idx] = q;
}
