#version 450
#extension GL_GOOGLE_include_directive : require
// Stage B of the skin on sRGB-encoded values, one pixel per invocation:
// brightening and whitening inside the skin mask, body tone levelling and
// hue alignment inside the body mask, then temperature and tint.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"
#include "portrait_retouching/gpu/compute/kernels/wgsl_compat.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) readonly buffer SkinMask { float skin_mask[]; };
layout(std430, binding = 2) readonly buffer BodyMask { float body_mask[]; };
layout(std430, binding = 3) buffer OutputPixels { float output_pixels[]; };
layout(std140, binding = 4) uniform Params {
  float brightness_degree;
  float whitening_degree;
  float temperature;
  float tint;
  uint width;
  uint height;
  uint unify_enabled;
  uint use_face_ref;
  float target_y;
  float alpha;
  float gamma;
  float h_mean;
  float median_y;
  float unify_degree;
  uint _pad0;
  uint _pad1;
} p;
// The white-balance model's coefficients: WB_R, WB_G, WB_B, 252 each. They
// are fitted by the engine at start, so they arrive as a buffer.
layout(std430, binding = 5) readonly buffer WbCoefficients { float wb_coefficients[]; };

const float PROCESS_THRESH = 0.0196;
const float MEDIAN_L_BOUND = 0.5;
const float MAX_H_DELTA = 30.0;
const uint WB_TERMS = 252u;

vec3 rgb_to_hsv(vec3 c) {
  const float mx = max(c.r, max(c.g, c.b));
  const float mn = min(c.r, min(c.g, c.b));
  const float d = mx - mn;
  float h = 0.0;
  if (d > 0.00001) {
    if (abs(mx - c.r) < 0.00001) h = 60.0 * wgsl_rem((c.g - c.b) / d, 6.0);
    else if (abs(mx - c.g) < 0.00001) h = 60.0 * ((c.b - c.r) / d + 2.0);
    else h = 60.0 * ((c.r - c.g) / d + 4.0);
  }
  if (h < 0.0) h += 360.0;
  return vec3(h, mx > 0.00001 ? d / mx : 0.0, mx);
}

vec3 hsv_to_rgb(float h, float s, float v) {
  const float c = v * s;
  const float x = c * (1.0 - abs(wgsl_rem(h / 60.0, 2.0) - 1.0));
  const float m = v - c;
  vec3 rgb;
  if (h < 60.0) rgb = vec3(c, x, 0.0);
  else if (h < 120.0) rgb = vec3(x, c, 0.0);
  else if (h < 180.0) rgb = vec3(0.0, c, x);
  else if (h < 240.0) rgb = vec3(0.0, x, c);
  else if (h < 300.0) rgb = vec3(x, 0.0, c);
  else rgb = vec3(c, 0.0, x);
  return rgb + vec3(m);
}

float ss(float x) {
  const float t = clamp(x, 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// Smoothstep that also allows a falling edge (e0 > e1).
float smooth_edge(float e0, float e1, float x) { return ss((x - e0) / (e1 - e0)); }

float luma601(vec3 c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// The monomials of degree 0 to 5 in (r, g, b, t, s) in the engine's order:
// 1, then each degree from the previous one, factors never decreasing.
vec3 wb_poly(vec3 c, float t, float s) {
  float v[5] = float[5](c.r, c.g, c.b, t, s);
  float f[252];
  uint last[252];
  f[0] = 1.0;
  last[0] = 0u;
  uint n = 1u, prev_begin = 0u, prev_end = 1u;
  for (uint degree = 1u; degree <= 5u; ++degree) {
    const uint begin = n;
    for (uint m = prev_begin; m < prev_end; ++m)
      for (uint k = degree == 1u ? 0u : last[m]; k < 5u; ++k) {
        f[n] = f[m] * v[k];
        last[n] = k;
        ++n;
      }
    prev_begin = begin;
    prev_end = n;
  }
  vec3 model = vec3(0.0);
  for (uint i = 0u; i < WB_TERMS; ++i) {
    model.r += wb_coefficients[i] * f[i];
    model.g += wb_coefficients[WB_TERMS + i] * f[i];
    model.b += wb_coefficients[2u * WB_TERMS + i] * f[i];
  }
  const float luma = luma601(c);
  const float protect = smooth_edge(0.0, 0.02, luma) * smooth_edge(1.0, 0.98, luma);
  return clamp(c + protect * (model - c), 0.0, 1.0);
}

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  vec3 c = vec3(input_pixels[3u * idx], input_pixels[3u * idx + 1u], input_pixels[3u * idx + 2u]);
  const float sm_raw = skin_mask[idx];
  const float sm = ss(sm_raw);

  if (p.brightness_degree > 0.0 && sm > 0.0) {
    const vec3 hsv = rgb_to_hsv(c);
    const float bw = hsv.z < 0.2 ? 0.0 : pow(clamp((hsv.z - 0.2) / 0.8, 0.0, 1.0), 1.5);
    const float lift = p.brightness_degree * sm * bw * 1.2;
    c = hsv_to_rgb(hsv.x, hsv.y, hsv.z + (1.0 - hsv.z) * lift);
  }

  if (p.whitening_degree > 0.0 && sm_raw > 0.0) {
    const float lum = luma601(c);
    float lw;
    if (lum < 0.2) lw = 0.2 + (lum / 0.2) * 0.2;
    else if (lum < 0.4) lw = 0.4 + ((lum - 0.2) / 0.2) * 0.3;
    else if (lum < 0.6) lw = 0.7 + ss((lum - 0.4) / 0.2) * 0.2;
    else lw = 0.9 + ((lum - 0.6) / 0.4) * 0.1;
    c = c + (vec3(1.0) - c) * (sm_raw * lw * p.whitening_degree);
  }

  if (p.unify_enabled != 0u) {
    const float bm = body_mask[idx];
    if (bm >= PROCESS_THRESH) {
      const float lum255 = luma601(c) * 255.0;
      if (lum255 < p.target_y) {
        const float norm = clamp(1.0 - lum255 / (p.target_y + 0.00001), 0.0, 1.0);
        float lifted;
        if (p.use_face_ref != 0u) lifted = lum255 + min(p.alpha * pow(norm, p.gamma), 1.0) * (p.target_y - lum255);
        else lifted = lum255 + p.alpha * pow(norm, p.gamma) * p.target_y;
        const float sc = clamp(lifted, 0.0, 255.0) / (lum255 + 0.00001);
        const vec3 adjusted = clamp(c * sc, 0.0, 1.0);
        const float blend = c.g * bm;
        c = adjusted * blend + c * (1.0 - blend);
      }
      if (luma601(c) * 255.0 >= MEDIAN_L_BOUND * p.median_y) {
        const vec3 hsv = rgb_to_hsv(c);
        float delta = p.h_mean - hsv.x;
        if (delta > 180.0) delta -= 360.0;
        else if (delta < -180.0) delta += 360.0;
        if (abs(delta) <= MAX_H_DELTA) {
          float h = hsv.x + delta * clamp(p.unify_degree * bm, 0.0, 1.0);
          // Kept inside 0..360 for the sector choice, as the CPU twin does.
          if (h < 0.0) h += 360.0;
          else if (h >= 360.0) h -= 360.0;
          c = hsv_to_rgb(h, hsv.y, hsv.z);
        }
      }
    }
  }

  if ((abs(p.temperature) > 0.00001 || abs(p.tint) > 0.00001) && sm_raw > PROCESS_THRESH) {
    const vec3 w = wb_poly(c, p.temperature, p.tint);
    c = c + (w - c) * clamp(sm_raw, 0.0, 1.0);
  }

  c = clamp(c, 0.0, 1.0);
  output_pixels[3u * idx] = c.r;
  output_pixels[3u * idx + 1u] = c.g;
  output_pixels[3u * idx + 2u] = c.b;
}
