#version 450
#extension GL_GOOGLE_include_directive : require
// 255 × ProPhoto luminance of every pixel of an interleaved RGB image.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) buffer OutputLum { float output_lum[]; };
layout(std140, binding = 2) uniform Params {
  uint width;
  uint height;
  uint _pad0;
  uint _pad1;
} p;

const vec3 PP_LUMA = vec3(0.2880402, 0.7118741, 0.0000857);

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const uint base = idx * 3u;
  // Same summation order as the CPU: (R term + G term) + B term.
  precise float l = (PP_LUMA.r * input_pixels[base] + PP_LUMA.g * input_pixels[base + 1u]) +
                    PP_LUMA.b * input_pixels[base + 2u];
  output_lum[idx] = 255.0 * l;
}
