#version 450
#extension GL_GOOGLE_include_directive : require
// Splits a frame into 8-bit-scaled R, G, B planes and their ProPhoto
// luminance, the guide of the noise filter.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) buffer OutR { float out_r[]; };
layout(std430, binding = 2) buffer OutG { float out_g[]; };
layout(std430, binding = 3) buffer OutB { float out_b[]; };
layout(std430, binding = 4) buffer OutGuide { float out_guide[]; };
layout(std140, binding = 5) uniform Params {
  uint width;
  uint height;
  uint _pad0;
  uint _pad1;
} p;

const float KR = 0.2880402;
const float KG = 0.7118741;
const float KB = 0.0000857;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const uint base = idx * 3u;
  const float r = 255.0 * input_pixels[base];
  const float g = 255.0 * input_pixels[base + 1u];
  const float b = 255.0 * input_pixels[base + 2u];
  out_r[idx] = r;
  out_g[idx] = g;
  out_b[idx] = b;
  precise const float guide = (KR * r + KG * g) + KB * b;
  out_guide[idx] = guide;
}
