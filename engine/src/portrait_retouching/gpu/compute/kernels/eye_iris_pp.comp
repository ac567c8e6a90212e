#version 450
#extension GL_GOOGLE_include_directive : require
// The irises in place: L* contrast 1 + 0.3 · degree · mask about 50, a* and
// b* stronger by 1 + 0.2 · degree · mask.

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
  lab.x = clamp((lab.x - 50.0) * (1.0 + 0.3 * k) + 50.0, 0.0, 100.0);
  lab.y *= 1.0 + 0.2 * k;
  lab.z *= 1.0 + 0.2 * k;
  const vec3 out_pp = lin_srgb_to_pp(lab_to_lin_rgb(lab));
  pixels[o] = out_pp.r;
  pixels[o + 1u] = out_pp.g;
  pixels[o + 2u] = out_pp.b;
}
