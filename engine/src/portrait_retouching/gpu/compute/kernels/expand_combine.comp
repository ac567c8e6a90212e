#version 450
#extension GL_GOOGLE_include_directive : require
// The maps of several faces and classes merged over a region of the image:
// the largest value any map gives at a pixel, 0 where none covers it.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer MaskData { float mask_data[]; };
layout(std430, binding = 1) readonly buffer Affines { float affines[]; };
layout(std430, binding = 2) buffer OutputBuf { float output_buf[]; };
layout(std140, binding = 3) uniform Params {
  uint img_w;
  uint img_h;
  uint num_affines;
  uint roi_x;
  uint roi_y;
  uint roi_w;
  uint roi_h;
  uint _pad;
} p;

#include "portrait_retouching/gpu/compute/kernels/parsing_lookup.glsl"

void main() {
  const uint idx = kernel_index();
  if (idx >= p.roi_w * p.roi_h) return;
  const float x = float(p.roi_x + idx % p.roi_w);
  const float y = float(p.roi_y + idx / p.roi_w);
  float m = 0.0;
  for (uint e = 0u; e < p.num_affines; ++e) {
    float v;
    // `v > m` is false for NaN, as on the CPU.
    if (parsing_lookup(e, x, y, v) && v > m) m = v;
  }
  output_buf[idx] = m;
}
