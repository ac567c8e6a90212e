#version 450
#extension GL_GOOGLE_include_directive : require
// The largest luminance edge of the frame, the scale the defringe strength
// is measured against. Edges are non-negative, so their bits order as
// unsigned integers and one atomic max finds them; the cell starts at 0.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"
#include "portrait_retouching/gpu/compute/kernels/hsl_model.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer InputPixels { float input_pixels[]; };
layout(std430, binding = 1) buffer EdgeMax { uint edge_max_bits[]; };
layout(std140, binding = 2) uniform Params {
  uint width;
  uint height;
  uint _pad0;
  uint _pad1;
} p;

#include "portrait_retouching/gpu/compute/kernels/defringe_edge.glsl"

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  const float e = defringe_edge_at(idx % p.width, idx / p.width);
  if (e > 0.0) atomicMax(edge_max_bits[0], floatBitsToUint(e));
}
