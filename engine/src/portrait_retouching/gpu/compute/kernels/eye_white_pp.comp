#version 450
#extension GL_GOOGLE_include_directive : require
// The whites of the eyes in place: lighter by up to 35 L*, a* and b* pulled
// toward neutral by half and six tenths of degree × mask.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Pixels { float pixels[]; };
layout(std430, binding = 1) readonly buffer Mask { float mask[]; };
#define ROI_PARAMS_BINDING 2
#include "portrait_retouching/gpu/compute/kernels/roi_post.glsl"

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const uint x = idx % p.width, y = idx / p.width;
  if (!in_roi(x, y)) return;
  const float m = mask[roi_mask_index(x, y)];
  if (!(m >= p.mask_threshold)) return;
  const uint o = idx * 3u;
  vec3 lab = lin_rgb_to_lab(pp_to_lin_srgb(vec3(pixels[o], pixels[o + 1u], pixels[o + 2u])));
  const float k = p.degree * m;
  lab.x = min(lab.x + 35.0 * k, 100.0);
  lab.y *= 1.0 - 0.5 * k;
  lab.z *= 1.0 - 0.6 * k;
  const vec3 out_pp = lin_srgb_to_pp(lab_to_lin_rgb(lab));
  pixels[o] = out_pp.r;
  pixels[o + 1u] = out_pp.g;
  pixels[o + 2u] = out_pp.b;
}
