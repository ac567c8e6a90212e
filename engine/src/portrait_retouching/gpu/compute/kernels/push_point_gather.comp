#version 450
#extension GL_GOOGLE_include_directive : require
// Push points summed over a region: each point pushes the content near its
// centre along its direction, fading as (1 − (d / radius)²)² to its rim.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

// Eight floats a point: cx, cy, radius, strength, dir_x, dir_y, _pad0, _pad1.
layout(std430, binding = 0) readonly buffer Points { float points[]; };
layout(std430, binding = 1) readonly buffer Protect { float protect_mask[]; };
layout(std430, binding = 2) buffer OutDx { float out_dx[]; };
layout(std430, binding = 3) buffer OutDy { float out_dy[]; };
layout(std140, binding = 4) uniform Params {
  uint roi_w;
  uint roi_h;
  int roi_left;
  int roi_top;
  uint num_points;
  uint has_protect;
  uint blur_kernel;
  uint _pad;
} p;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.roi_w * p.roi_h) return;
  const float gx = float(int(idx % p.roi_w) + p.roi_left);
  const float gy = float(int(idx / p.roi_w) + p.roi_top);
  float sum_dx = 0.0;
  float sum_dy = 0.0;
  for (uint k = 0u; k < p.num_points; ++k) {
    const uint base = k * 8u;
    const float radius = points[base + 2u];
    const float strength = points[base + 3u];
    const float ex = gx - points[base];
    const float ey = gy - points[base + 1u];
    const float d = sqrt(ex * ex + ey * ey);
    if (d < radius) {
      const float ratio = d / radius;
      const float t = 1.0 - ratio * ratio;
      const float w = t * t;
      sum_dx -= points[base + 4u] * strength * w;
      sum_dy -= points[base + 5u] * strength * w;
    }
  }
  if (p.has_protect != 0u) {
    const float keep = 1.0 - protect_mask[idx];
    sum_dx *= keep;
    sum_dy *= keep;
  }
  out_dx[idx] = sum_dx;
  out_dy[idx] = sum_dy;
}
