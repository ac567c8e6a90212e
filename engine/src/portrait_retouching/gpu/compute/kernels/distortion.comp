#version 450
#extension GL_GOOGLE_include_directive : require
// One-parameter radial distortion: each output pixel samples the input
// bilinearly at its radially moved position; outside the frame is black.
// A dispatch writes out_rows rows from out_row0 and reads the frame's rows
// from src_row0 on: height is the whole frame's.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) buffer OutputPixels { float output_pixels[]; };
layout(std140, binding = 2) uniform Params {
  uint width;
  uint height;
  uint out_row0;
  uint src_row0;
  float cx;
  float cy;
  float diag;
  float k;
  float zoom;
  uint out_rows;
  float _pad3;
  float _pad4;
} p;

vec3 pixel(uint x, uint y) {
  const uint i = ((y - p.src_row0) * p.width + x) * 3u;
  return vec3(input_pixels[i], input_pixels[i + 1u], input_pixels[i + 2u]);
}

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.out_rows) return;
  precise const float dx = (float(idx % p.width) - p.cx) / p.diag * p.zoom;
  precise const float dy = (float(idx / p.width + p.out_row0) - p.cy) / p.diag * p.zoom;
  precise const float factor = 1.0 + p.k * (dx * dx + dy * dy);
  precise const float sx = p.cx + dx * factor * p.diag;
  precise const float sy = p.cy + dy * factor * p.diag;
  vec3 value = vec3(0.0);
  if (sx >= 0.0 && sy >= 0.0 && sx < float(p.width - 1u) && sy < float(p.height - 1u)) {
    const uint x0 = uint(sx), y0 = uint(sy);
    const uint x1 = min(x0 + 1u, p.width - 1u), y1 = min(y0 + 1u, p.height - 1u);
    precise const float fx = sx - float(x0);
    precise const float fy = sy - float(y0);
    precise vec3 v = pixel(x0, y0) * (1.0 - fx) * (1.0 - fy) + pixel(x1, y0) * fx * (1.0 - fy) +
                     pixel(x0, y1) * (1.0 - fx) * fy + pixel(x1, y1) * fx * fy;
    value = v;
  }
  const uint base = idx * 3u;
  output_pixels[base] = value.r;
  output_pixels[base + 1u] = value.g;
  output_pixels[base + 2u] = value.b;
}
