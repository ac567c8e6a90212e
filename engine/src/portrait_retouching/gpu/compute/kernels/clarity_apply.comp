#version 450
#extension GL_GOOGLE_include_directive : require
// Clarity: scales each pixel by one factor from its luminance and the box
// mean of it, strongest in the midtones, within 1/1.55 .. 1.55.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) readonly buffer Lum { float lum[]; };
layout(std430, binding = 2) readonly buffer LumBlur { float lum_blur[]; };
layout(std430, binding = 3) buffer OutputPixels { float output_pixels[]; };
layout(std140, binding = 4) uniform Params {
  uint width;
  uint height;
  float amount;
  float midtone_k;
} p;

const float CLARITY_LUMA_RATIO_MAX = 1.55;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const float l = lum[idx] / 255.0;
  const float b = lum_blur[idx] / 255.0;
  const float t = clamp(l / (l + p.midtone_k), 0.0, 1.0);
  const float w = 4.0 * t * (1.0 - t);
  const float delta = (l - b) * p.amount * w;
  const float lc = max(l, 1e-9);
  float l2 = max(l + delta, 1e-6);
  l2 = clamp(l2, lc / CLARITY_LUMA_RATIO_MAX, lc * CLARITY_LUMA_RATIO_MAX);
  const float s = l2 / lc;
  const uint base = idx * 3u;
  for (uint c = 0u; c < 3u; ++c) output_pixels[base + c] = max(input_pixels[base + c] * s, 0.0);
}
