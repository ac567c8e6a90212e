#version 450
#extension GL_GOOGLE_include_directive : require
// Film grain: one monochrome offset per pixel from an integer hash of its
// position, strongest at luminance 0.5, none at black or at white. A band
// of rows hashes its rows' places in the whole frame (row0 onwards).

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) buffer OutputPixels { float output_pixels[]; };
layout(std140, binding = 2) uniform Params {
  uint width;
  uint height;
  float grain_amount;
  uint row0;
} p;

const float KR = 0.2880402;
const float KG = 0.7118741;
const float KB = 0.0000857;

float hash_noise(uint x, uint y) {
  uint h = x * 374761393u + y * 668265263u + 0x5bd1e995u;
  h = (h ^ (h >> 13u)) * 0x5bd1e995u;
  h = h ^ (h >> 15u);
  return float(h) / 4294967295.0 * 2.0 - 1.0;
}

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const uint base = idx * 3u;
  const vec3 c = vec3(input_pixels[base], input_pixels[base + 1u], input_pixels[base + 2u]);
  precise const float l = (KR * c.r + KG * c.g) + KB * c.b;
  precise const float w = 4.0 * l * max(1.0 - l, 0.0);
  precise const float offset = hash_noise(idx % p.width, idx / p.width + p.row0) * p.grain_amount * 0.15 * w;
  for (uint k = 0u; k < 3u; ++k) {
    const float v = c[k] + offset;
    output_pixels[base + k] = isnan(v) ? 0.0 : max(v, 0.0);
  }
}
