#version 450
#extension GL_GOOGLE_include_directive : require
// The slimming flow: Gaussian pushes summed per pixel (each reaching 2.5
// sigma), weakened where the face-protect mask is set.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

// Eight floats a centre: cx, cy, dir_x, dir_y, sigma, max_disp, _pad0, _pad1.
layout(std430, binding = 0) readonly buffer Centers { float centers[]; };
layout(std430, binding = 1) readonly buffer FaceMask { float face_mask[]; };
layout(std430, binding = 2) buffer Flow { float flow[]; };
layout(std140, binding = 3) uniform Params {
  uint width;
  uint height;
  uint num_centers;
  uint has_mask;
} p;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const float x = float(idx % p.width);
  const float y = float(idx / p.width);
  vec2 sum = vec2(0.0);
  for (uint k = 0u; k < p.num_centers; ++k) {
    const uint b = k * 8u;
    const float ex = x - centers[b];
    const float ey = y - centers[b + 1u];
    const float d2 = ex * ex + ey * ey;
    const float sigma = centers[b + 4u];
    const float reach = 2.5 * sigma;
    if (d2 < reach * reach) {
      const float w = exp(-d2 / (2.0 * sigma * sigma));
      sum += vec2(centers[b + 2u], centers[b + 3u]) * centers[b + 5u] * w;
    }
  }
  if (p.has_mask != 0u) {
    const float m = face_mask[idx];
    if (m > 0.0) sum *= max(1.0 - m, 0.0);
  }
  flow[idx * 2u] = sum.x;
  flow[idx * 2u + 1u] = sum.y;
}
