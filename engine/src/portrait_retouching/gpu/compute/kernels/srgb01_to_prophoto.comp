#version 450
#extension GL_GOOGLE_include_directive : require
// sRGB-encoded 0..1 values (clamped) decoded and taken to linear ProPhoto by
// the matrix the CPU conversion uses, handed in as three rows.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Encoded { float encoded[]; };
layout(std430, binding = 1) buffer Working { float working[]; };
layout(std140, binding = 2) uniform Params {
  uint width;
  uint height;
  uint _pad0;
  uint _pad1;
  vec4 row0;
  vec4 row1;
  vec4 row2;
} p;

float decode(float v) {
  v = clamp(v, 0.0, 1.0);
  return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
}

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const uint base = idx * 3u;
  const vec3 l = vec3(decode(encoded[base]), decode(encoded[base + 1u]), decode(encoded[base + 2u]));
  working[base] = dot(p.row0.xyz, l);
  working[base + 1u] = dot(p.row1.xyz, l);
  working[base + 2u] = dot(p.row2.xyz, l);
}
