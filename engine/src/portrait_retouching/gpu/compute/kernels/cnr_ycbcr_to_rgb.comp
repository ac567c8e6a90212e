#version 450
#extension GL_GOOGLE_include_directive : require
// Recombines the luminance with colour differences blended towards their
// smoothed copies; negative channels become 0.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InY { float y[]; };
layout(std430, binding = 1) readonly buffer InCb { float cb[]; };
layout(std430, binding = 2) readonly buffer InCr { float cr[]; };
layout(std430, binding = 3) readonly buffer InCbSmooth { float cb_smooth[]; };
layout(std430, binding = 4) readonly buffer InCrSmooth { float cr_smooth[]; };
layout(std430, binding = 5) buffer OutputPixels { float output_pixels[]; };
layout(std140, binding = 6) uniform Params {
  uint width;
  uint height;
  float blend;
  float _pad;
} p;

const float KR = 0.2880402;
const float KG = 0.7118741;
const float KB = 0.0000857;
const float CB_SCALE = 0.50004286;
const float CR_SCALE = 0.70228678;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const float luma = y[idx];
  const float cb2 = cb[idx] * (1.0 - p.blend) + cb_smooth[idx] * p.blend;
  const float cr2 = cr[idx] * (1.0 - p.blend) + cr_smooth[idx] * p.blend;
  const float r = max(luma + cr2 / CR_SCALE, 0.0);
  const float b = max(luma + cb2 / CB_SCALE, 0.0);
  const float g = max((luma - KR * r - KB * b) / max(KG, 1e-8), 0.0);
  const uint base = idx * 3u;
  output_pixels[base] = r;
  output_pixels[base + 1u] = g;
  output_pixels[base + 2u] = b;
}
