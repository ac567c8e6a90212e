#version 450
#extension GL_GOOGLE_include_directive : require
// The guided filter's linear coefficients from the four box means.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer MeanI { float mean_i[]; };
layout(std430, binding = 1) readonly buffer MeanP { float mean_p[]; };
layout(std430, binding = 2) readonly buffer MeanIp { float mean_ip[]; };
layout(std430, binding = 3) readonly buffer MeanIi { float mean_ii[]; };
layout(std430, binding = 4) buffer OutA { float out_a[]; };
layout(std430, binding = 5) buffer OutB { float out_b[]; };
layout(std140, binding = 6) uniform Params {
  uint width;
  uint height;
  float eps;
  float _pad;
} p;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const float mi = mean_i[idx];
  precise const float a = (mean_ip[idx] - mean_p[idx] * mi) / (mean_ii[idx] - mi * mi + p.eps);
  out_a[idx] = a;
  out_b[idx] = mean_p[idx] - a * mi;
}
