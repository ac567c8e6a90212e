#version 450
#extension GL_GOOGLE_include_directive : require
// Per-pixel gain of the shadows and highlights: the eight solved band gains
// summed over Gaussian bands on the smoothed luminance's exposure, held to
// 1/4 .. 4; gain 1 everywhere when the solve gave none.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer LumSmooth { float lum_smooth[]; };
layout(std430, binding = 1) buffer OutScale { float out_scale[]; };
layout(std140, binding = 2) uniform Params {
  uint width;
  uint height;
  uint _p0;
  uint _p1;
  vec4 factors_l;
  vec4 factors_h;
  float sigma;
  uint use_factors;
  uint _pad0;
  uint _pad1;
} p;

const float DT_MIN = -8.0;
const float DT_MAX = 0.0;
const float CENTERS_OPS[8] = float[8](-56.0 / 7.0, -48.0 / 7.0, -40.0 / 7.0, -32.0 / 7.0, -24.0 / 7.0,
                                      -16.0 / 7.0, -8.0 / 7.0, 0.0 / 7.0);

void main() {
  const uint idx = kernel_index();
  if (idx >= p.width * p.height) return;
  if (p.use_factors == 0u) {
    out_scale[idx] = 1.0;
    return;
  }
  const float ev = clamp(log2(max(lum_smooth[idx], 1e-10)), DT_MIN, DT_MAX);
  const float divisor = 2.0 * p.sigma * p.sigma;
  float gain = 0.0;
  for (int j = 0; j < 8; ++j) {
    const float f = j < 4 ? p.factors_l[j] : p.factors_h[j - 4];
    const float d = ev - CENTERS_OPS[j];
    gain += f * exp(-(d * d) / divisor);
  }
  out_scale[idx] = clamp(gain, 0.25, 4.0);
}
