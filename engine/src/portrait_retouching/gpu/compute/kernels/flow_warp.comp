#version 450
#extension GL_GOOGLE_include_directive : require
// Backward warp of sRGB-encoded pixels by a flow over a rectangle: each
// output pixel inside takes the bilinear blend at (x + dx, y + dy), clamped
// to the image; pixels outside are copied as they are.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) readonly buffer Flow { float flow[]; };
layout(std430, binding = 2) buffer OutputPixels { float output_pixels[]; };
layout(std140, binding = 3) uniform Params {
  uint width;
  uint height;
  uint roi_x;
  uint roi_y;
  uint roi_w;
  uint roi_h;
  uint _pad0;
  uint _pad1;
} p;

// Clamp to 0..hi written so that a NaN displacement lands on 0 (as on the
// CPU) instead of an undefined index.
float clamp_edge(float v, float hi) { return v > 0.0 ? min(v, hi) : 0.0; }

vec3 pixel(uint x, uint y) {
  const uint i = (y * p.width + x) * 3u;
  return vec3(input_pixels[i], input_pixels[i + 1u], input_pixels[i + 2u]);
}

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const uint x = idx % p.width;
  const uint y = idx / p.width;
  const uint o = idx * 3u;
  if (x < p.roi_x || x >= p.roi_x + p.roi_w || y < p.roi_y || y >= p.roi_y + p.roi_h) {
    output_pixels[o] = input_pixels[o];
    output_pixels[o + 1u] = input_pixels[o + 1u];
    output_pixels[o + 2u] = input_pixels[o + 2u];
    return;
  }
  const uint f = ((y - p.roi_y) * p.roi_w + (x - p.roi_x)) * 2u;
  const float sx = clamp_edge(float(x) + flow[f], float(p.width - 1u));
  const float sy = clamp_edge(float(y) + flow[f + 1u], float(p.height - 1u));
  const uint x0 = min(uint(floor(sx)), p.width - 1u);
  const uint y0 = min(uint(floor(sy)), p.height - 1u);
  const uint x1 = min(x0 + 1u, p.width - 1u);
  const uint y1 = min(y0 + 1u, p.height - 1u);
  const float fx = sx - float(x0);
  const float fy = sy - float(y0);
  const vec3 v = 255.0 * (pixel(x0, y0) * ((1.0 - fx) * (1.0 - fy)) + pixel(x1, y0) * (fx * (1.0 - fy)) +
                          pixel(x0, y1) * ((1.0 - fx) * fy) + pixel(x1, y1) * (fx * fy));
  const vec3 c = clamp(v, 0.0, 255.0) / 255.0;
  output_pixels[o] = c.r;
  output_pixels[o + 1u] = c.g;
  output_pixels[o + 2u] = c.b;
}
