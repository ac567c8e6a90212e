#version 450
#extension GL_GOOGLE_include_directive : require
// Vertical box mean of a plane: the window of rows max(0, y - r) to
// min(height - 1, y + r), summed in increasing order, divided by its length.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputBuf { float input_buf[]; };
layout(std430, binding = 1) buffer OutputBuf { float output_buf[]; };
layout(std140, binding = 2) uniform Params {
  uint width;
  uint height;
  uint radius;
  uint _pad;
} p;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const uint x = idx % p.width;
  const uint y = idx / p.width;
  const uint lo = y >= p.radius ? y - p.radius : 0u;
  const uint hi = p.radius >= p.height - 1u - y ? p.height - 1u : y + p.radius;
  float sum = 0.0;
  for (uint i = lo; i <= hi; ++i) sum += input_buf[i * p.width + x];
  output_buf[idx] = sum / float(hi - lo + 1u);
}
