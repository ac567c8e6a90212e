#version 450
#extension GL_GOOGLE_include_directive : require
// Teeth whitening in place on the resident linear ProPhoto image: inside the
// ROI and the mask, lighter and less saturated in HSV of sRGB-encoded values.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"
#include "portrait_retouching/gpu/compute/kernels/wgsl_compat.glsl"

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
  if (m < p.mask_threshold) return;
  const vec3 pp = vec3(pixels[3u * idx], pixels[3u * idx + 1u], pixels[3u * idx + 2u]);
  const vec3 lin_in = pp_to_lin_srgb(pp);
  const vec3 e = vec3(lin_to_srgb(lin_in.r), lin_to_srgb(lin_in.g), lin_to_srgb(lin_in.b));

  const float mx = max(e.r, max(e.g, e.b));
  const float d = mx - min(e.r, min(e.g, e.b));
  float h = 0.0;
  if (d >= 0.000001) {
    if (abs(mx - e.r) < 0.000001) h = 60.0 * wgsl_rem((e.g - e.b) / d, 6.0);
    else if (abs(mx - e.g) < 0.000001) h = 60.0 * ((e.b - e.r) / d + 2.0);
    else h = 60.0 * ((e.r - e.g) / d + 4.0);
  }
  if (h < 0.0) h += 360.0;
  const float s = mx >= 0.000001 ? d / mx : 0.0;

  const float strength = m * p.degree * 0.72;
  if (strength < 0.01) return;
  const float s2 = max(s * (1.0 - 0.5 * strength), 0.0);
  const float v2 = min(mx + (1.0 - mx) * 0.2 * strength, 1.0);

  const float c = v2 * s2;
  const float xx = c * (1.0 - abs(wgsl_rem(h / 60.0, 2.0) - 1.0));
  vec3 rgb;
  if (h < 60.0) rgb = vec3(c, xx, 0.0);
  else if (h < 120.0) rgb = vec3(xx, c, 0.0);
  else if (h < 180.0) rgb = vec3(0.0, c, xx);
  else if (h < 240.0) rgb = vec3(0.0, xx, c);
  else if (h < 300.0) rgb = vec3(xx, 0.0, c);
  else rgb = vec3(c, 0.0, xx);
  rgb += vec3(v2 - c);
  const vec3 lin = vec3(srgb_to_lin(rgb.r), srgb_to_lin(rgb.g), srgb_to_lin(rgb.b));
  const vec3 outp = lin_srgb_to_pp(lin);
  pixels[3u * idx] = outp.r;
  pixels[3u * idx + 1u] = outp.g;
  pixels[3u * idx + 2u] = outp.b;
}
