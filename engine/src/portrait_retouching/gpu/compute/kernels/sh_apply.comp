#version 450
#extension GL_GOOGLE_include_directive : require
// Multiplies every channel by the pixel's shadows/highlights gain; negative
// results become 0.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) readonly buffer ShRatio { float sh_ratio[]; };
layout(std430, binding = 2) buffer OutputPixels { float output_pixels[]; };
layout(std140, binding = 3) uniform Params {
  uint width;
  uint height;
  uint _pad0;
  uint _pad1;
} p;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const float g = sh_ratio[idx];
  const uint b = idx * 3u;
  for (uint c = 0u; c < 3u; ++c) output_pixels[b + c] = max(input_pixels[b + c] * g, 0.0);
}
