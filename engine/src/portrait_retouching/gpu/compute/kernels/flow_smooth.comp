#version 450
#extension GL_GOOGLE_include_directive : require
// One 3 × 3 smoothing pass (1 2 1 / 2 4 2 / 1 2 1, over 16) of a whole-image
// flow; border pixels keep their values.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InFlow { float in_flow[]; };
layout(std430, binding = 1) buffer OutFlow { float out_flow[]; };
layout(std140, binding = 2) uniform Params {
  uint width;
  uint height;
} p;

vec2 at(uint x, uint y) {
  const uint i = (y * p.width + x) * 2u;
  return vec2(in_flow[i], in_flow[i + 1u]);
}

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const uint x = idx % p.width;
  const uint y = idx / p.width;
  vec2 v;
  if (x == 0u || y == 0u || x + 1u >= p.width || y + 1u >= p.height) {
    v = at(x, y);
  } else {
    v = (at(x - 1u, y - 1u) + 2.0 * at(x, y - 1u) + at(x + 1u, y - 1u) + 2.0 * at(x - 1u, y) + 4.0 * at(x, y) +
         2.0 * at(x + 1u, y) + at(x - 1u, y + 1u) + 2.0 * at(x, y + 1u) + at(x + 1u, y + 1u)) /
        16.0;
  }
  out_flow[idx * 2u] = v.x;
  out_flow[idx * 2u + 1u] = v.y;
}
