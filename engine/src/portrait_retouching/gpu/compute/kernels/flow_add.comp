#version 450
#extension GL_GOOGLE_include_directive : require
// Element-wise sum of two flows.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer FlowA { float flow_a[]; };
layout(std430, binding = 1) readonly buffer FlowB { float flow_b[]; };
layout(std430, binding = 2) buffer OutFlow { float out_flow[]; };
layout(std140, binding = 3) uniform Params {
  uint total;
  uint _pad0;
  uint _pad1;
  uint _pad2;
} p;

void main() {
  const uint idx = kernel_index();
  if (idx >= p.total) return;
  out_flow[idx] = flow_a[idx] + flow_b[idx];
}
