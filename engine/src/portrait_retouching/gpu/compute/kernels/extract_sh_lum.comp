#version 450
#extension GL_GOOGLE_include_directive : require
// ProPhoto luminance of every pixel, at least 0: the plane the shadows and
// highlights step smooths on the CPU.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"
#include "portrait_retouching/gpu/compute/kernels/hsl_model.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) buffer OutputLum { float output_lum[]; };
layout(std140, binding = 2) uniform Params {
  uint width;
  uint height;
  uint _pad0;
  uint _pad1;
} p;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const uint b = idx * 3u;
  output_lum[idx] = max(pp_lum(vec3(input_pixels[b], input_pixels[b + 1u], input_pixels[b + 2u])), 0.0);
}
