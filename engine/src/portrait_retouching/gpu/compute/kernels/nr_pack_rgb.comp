#version 450
#extension GL_GOOGLE_include_directive : require
// Interleaves three 8-bit-scaled planes back into a frame.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InR { float r[]; };
layout(std430, binding = 1) readonly buffer InG { float g[]; };
layout(std430, binding = 2) readonly buffer InB { float b[]; };
layout(std430, binding = 3) buffer OutputPixels { float output_pixels[]; };
layout(std140, binding = 4) uniform Params {
  uint width;
  uint height;
  uint _pad0;
  uint _pad1;
} p;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const uint base = idx * 3u;
  output_pixels[base] = max(r[idx], 0.0) / 255.0;
  output_pixels[base + 1u] = max(g[idx], 0.0) / 255.0;
  output_pixels[base + 2u] = max(b[idx], 0.0) / 255.0;
}
