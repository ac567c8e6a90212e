#version 450
#extension GL_GOOGLE_include_directive : require
// Unsharp mask on luminance: adds the difference between the 8-bit
// luminance and its box mean to every channel, small differences faded out
// below the threshold.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) readonly buffer Lum { float lum[]; };
layout(std430, binding = 2) readonly buffer LumBlur { float lum_blur[]; };
layout(std430, binding = 3) buffer OutputPixels { float output_pixels[]; };
layout(std140, binding = 4) uniform Params {
  uint width;
  uint height;
  float strength;
  float threshold;
} p;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  float d = lum[idx] - lum_blur[idx];
  if (p.threshold > 0.5) {
    const float t = abs(d) / p.threshold;
    if (t < 1.0) d = d * t * t * (3.0 - 2.0 * t);
  }
  const float delta = d * p.strength;
  const uint base = idx * 3u;
  for (uint c = 0u; c < 3u; ++c) output_pixels[base + c] = max(255.0 * input_pixels[base + c] + delta, 0.0) / 255.0;
}
