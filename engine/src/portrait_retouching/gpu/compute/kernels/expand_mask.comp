#version 450
#extension GL_GOOGLE_include_directive : require
// Several class maps of one face rendered as full-image masks, plane i of
// the output for entry i, 0 off the map.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer MaskData { float mask_data[]; };
layout(std430, binding = 1) readonly buffer Affines { float affines[]; };
layout(std430, binding = 2) buffer OutputBuf { float output_buf[]; };
layout(std140, binding = 3) uniform Params {
  uint width;
  uint height;
  uint num_classes;
  uint _pad;
} p;

#include "portrait_retouching/gpu/compute/kernels/parsing_lookup.glsl"

void main() {
  const uint idx = kernel_index();
  const uint count = p.width * p.height;
  if (idx >= count) return;
  const float x = float(idx % p.width);
  const float y = float(idx / p.width);
  for (uint i = 0u; i < p.num_classes; ++i) {
    float v;
    parsing_lookup(i, x, y, v);
    output_buf[i * count + idx] = v;
  }
}
