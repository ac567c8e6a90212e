#version 450
#extension GL_GOOGLE_include_directive : require
// Bands of the face shifted along its tilted vertical axis: each band maps
// the axis coordinate with Hermite ramps above and below a constant shift;
// the displacement fades to 0 at the region's left and right edges.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

struct Band {
  float y_f;
  float y_u;
  float y_l;
  float y_b;
  float delta;
  float _pad0;
  float _pad1;
  float _pad2;
};

// Eight floats a band: y_f, y_u, y_l, y_b, delta and three pads.
layout(std430, binding = 0) readonly buffer Bands { float bands[]; };
layout(std430, binding = 1) buffer OutDx { float out_dx[]; };
layout(std430, binding = 2) buffer OutDy { float out_dy[]; };
layout(std140, binding = 3) uniform Params {
  uint roi_w;
  uint roi_h;
  int roi_left;
  int roi_top;
  float cos_t;
  float sin_t;
  float pivot_x;
  float pivot_y;
  uint num_bands;
  float face_left;
  float face_right;
  float span_left;
  float span_right;
  float roi_left_f;
  float roi_right_f;
  uint _pad;
} p;

float cubic_hermite(float y, float y0, float e0, float y1, float e1) {
  const float len = y1 - y0;
  if (abs(len) < 0.001) return e0 + (y - y0);
  const float t = clamp((y - y0) / len, 0.0, 1.0);
  const float t2 = t * t;
  const float t3 = t2 * t;
  return (2.0 * t3 - 3.0 * t2 + 1.0) * e0 + (t3 - 2.0 * t2 + t) * len + (-2.0 * t3 + 3.0 * t2) * e1 +
         (t3 - t2) * len;
}

float band_map(Band b, float y) {
  if (abs(b.delta) < 0.0001) return y;
  if (!(b.y_f < b.y_u && b.y_u < b.y_l && b.y_l < b.y_b)) return y;
  if (y <= b.y_f) return y;
  if (y < b.y_u) return cubic_hermite(y, b.y_f, b.y_f, b.y_u, b.y_u + b.delta);
  if (y <= b.y_l) return y + b.delta;
  if (y < b.y_b) return cubic_hermite(y, b.y_l, b.y_l + b.delta, b.y_b, b.y_b);
  return y;
}

void main() {
  const uint idx = kernel_index();
  if (idx >= p.roi_w * p.roi_h) return;
  const float ix = float(int(idx % p.roi_w) + p.roi_left);
  const float iy = float(int(idx / p.roi_w) + p.roi_top);
  const float a = -p.sin_t * (ix - p.pivot_x) + p.cos_t * (iy - p.pivot_y);
  float mapped = a;
  for (uint k = 0u; k < p.num_bands; ++k) {
    const uint base = k * 8u;
    const Band b = Band(bands[base], bands[base + 1u], bands[base + 2u], bands[base + 3u], bands[base + 4u],
                        0.0, 0.0, 0.0);
    mapped = band_map(b, mapped);
  }
  const float s = mapped - a;
  float dx = 0.0;
  float dy = 0.0;
  if (abs(s) >= 0.001) {
    dx = -p.sin_t * s;
    dy = p.cos_t * s;
    float w = 1.0;
    if (ix <= p.face_left) {
      w = clamp((ix - p.roi_left_f) / p.span_left, 0.0, 1.0);
    } else if (ix >= p.face_right) {
      w = clamp((p.roi_right_f - ix) / p.span_right, 0.0, 1.0);
    }
    dx *= w;
    dy *= w;
  }
  out_dx[idx] = dx;
  out_dy[idx] = dy;
}
