#version 450
#extension GL_GOOGLE_include_directive : require
// The eye region sharpened by a 4-neighbour Laplacian in linear sRGB into a
// second buffer; every pixel is written, unchanged ones copied through, so
// the neighbours read are never ones this pass wrote.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Pixels { float pixels[]; };
layout(std430, binding = 1) readonly buffer Mask { float mask[]; };
layout(std430, binding = 2) buffer OutputPixels { float output_pixels[]; };
#define ROI_PARAMS_BINDING 3
#include "portrait_retouching/gpu/compute/kernels/roi_post.glsl"

vec3 pixel_at(uint i) { return vec3(pixels[i * 3u], pixels[i * 3u + 1u], pixels[i * 3u + 2u]); }

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const uint x = idx % p.width, y = idx / p.width;
  const uint o = idx * 3u;
  const bool border = x < 1u || y < 1u || x + 1u >= p.width || y + 1u >= p.height;
  const float m = border || !in_roi(x, y) ? 0.0 : mask[roi_mask_index(x, y)];
  if (border || !in_roi(x, y) || !(m >= p.mask_threshold) || !(p.degree > 0.0)) {
    output_pixels[o] = pixels[o];
    output_pixels[o + 1u] = pixels[o + 1u];
    output_pixels[o + 2u] = pixels[o + 2u];
    return;
  }
  const vec3 c = pp_to_lin_srgb(pixel_at(idx));
  const vec3 t = pp_to_lin_srgb(pixel_at(idx - p.width));
  const vec3 b = pp_to_lin_srgb(pixel_at(idx + p.width));
  const vec3 l = pp_to_lin_srgb(pixel_at(idx - 1u));
  const vec3 r = pp_to_lin_srgb(pixel_at(idx + 1u));
  const vec3 edge = 4.0 * c - (t + b + l + r);
  const vec3 out_pp = lin_srgb_to_pp(clamp(c + edge * p.degree * m, 0.0, 1.0));
  output_pixels[o] = out_pp.r;
  output_pixels[o + 1u] = out_pp.g;
  output_pixels[o + 2u] = out_pp.b;
}
