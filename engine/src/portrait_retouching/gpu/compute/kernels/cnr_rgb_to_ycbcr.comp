#version 450
#extension GL_GOOGLE_include_directive : require
// Luminance and the two colour differences on the ProPhoto weights, in the
// image's own units.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) buffer OutY { float out_y[]; };
layout(std430, binding = 2) buffer OutCb { float out_cb[]; };
layout(std430, binding = 3) buffer OutCr { float out_cr[]; };
layout(std140, binding = 4) uniform Params {
  uint width;
  uint height;
  uint _pad0;
  uint _pad1;
} p;

const float KR = 0.2880402;
const float KG = 0.7118741;
const float KB = 0.0000857;
const float CB_SCALE = 0.50004286;  // 1 / (2 (1 - KB))
const float CR_SCALE = 0.70228678;  // 1 / (2 (1 - KR))

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const uint base = idx * 3u;
  const float r = input_pixels[base], g = input_pixels[base + 1u], b = input_pixels[base + 2u];
  precise const float y = (KR * r + KG * g) + KB * b;
  out_y[idx] = y;
  out_cb[idx] = (b - y) * CB_SCALE;
  out_cr[idx] = (r - y) * CR_SCALE;
}
