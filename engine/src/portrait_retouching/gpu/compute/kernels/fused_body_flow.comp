#version 450
#extension GL_GOOGLE_include_directive : require
// The whole-image body flow from the body model's 256 × 256 flow: sampled at
// the person's box, faded out over a frame around it, scaled to pixels and
// shortened by 3 pixels (shorter vectors vanish), in one pass.

#include "portrait_retouching/gpu/compute/kernels/kernel_frame.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer SrcFlow { float src_flow[]; };
layout(std430, binding = 1) buffer OutFlow { float out_flow[]; };
layout(std140, binding = 2) uniform Params {
  uint img_w;
  uint img_h;
  uint roi_left;
  uint roi_top;
  uint roi_width;
  uint roi_height;
  uint roi_width_pad;
  uint roi_height_pad;
  uint paded_roi_w;
  uint paded_roi_h;
  uint diffuse_w;
  uint diffuse_h;
  float scale_x;
  float scale_y;
  uint tile_y_start;
  uint tile_rows;
} p;

const uint kGrid = 256u;

float ramp(int i, uint diffuse, uint size) {
  const float d = float(max(diffuse, 1u));
  if (i < int(diffuse)) return float(i) / d;
  if (i >= int(diffuse + size)) return 1.0 - float(i - int(diffuse) - int(size) + 1) / d;
  return 1.0;
}

float model_value(uint x, uint y, uint channel) { return src_flow[y * 512u + x * 2u + channel]; }

void main() {
  const uint idx = kernel_index();
  if (idx >= p.img_w * p.tile_rows) return;
  const uint gx = idx % p.img_w;
  const uint gy = idx / p.img_w + p.tile_y_start;
  const uint o = idx * 2u;
  const int ix = int(gx) + int(p.diffuse_w) - int(p.roi_left);
  const int iy = int(gy) + int(p.diffuse_h) - int(p.roi_top);
  const int frame_w = int(p.roi_width + 2u * p.diffuse_w);
  const int frame_h = int(p.roi_height + 2u * p.diffuse_h);
  if (ix < 0 || iy < 0 || ix >= frame_w || iy >= frame_h) {
    out_flow[o] = 0.0;
    out_flow[o + 1u] = 0.0;
    return;
  }
  const float w = max(ramp(ix, p.diffuse_w, p.roi_width) * ramp(iy, p.diffuse_h, p.roi_height), 0.0);
  const uint rx = uint(clamp(ix - int(p.diffuse_w), 0, int(p.roi_width) - 1));
  const uint ry = uint(clamp(iy - int(p.diffuse_h), 0, int(p.roi_height) - 1));
  const float sx = clamp((float(rx + p.roi_width_pad) + 0.5) * float(kGrid) / float(p.paded_roi_w) - 0.5, 0.0, 255.0);
  const float sy = clamp((float(ry + p.roi_height_pad) + 0.5) * float(kGrid) / float(p.paded_roi_h) - 0.5, 0.0, 255.0);
  const uint x0 = min(uint(floor(sx)), kGrid - 1u);
  const uint y0 = min(uint(floor(sy)), kGrid - 1u);
  const uint x1 = min(x0 + 1u, kGrid - 1u);
  const uint y1 = min(y0 + 1u, kGrid - 1u);
  const float fx = sx - floor(sx);
  const float fy = sy - floor(sy);
  vec2 s;
  for (uint c = 0u; c < 2u; ++c) {
    s[c] = model_value(x0, y0, c) * (1.0 - fx) * (1.0 - fy) + model_value(x1, y0, c) * fx * (1.0 - fy) +
           model_value(x0, y1, c) * (1.0 - fx) * fy + model_value(x1, y1, c) * fx * fy;
  }
  float dx = s.x * p.scale_x * w;
  float dy = s.y * p.scale_y * w;
  const float m = sqrt(dx * dx + dy * dy);
  if (m > 3.0) {
    const float k = (m - 3.0) / m;
    dx *= k;
    dy *= k;
  } else {
    dx = 0.0;
    dy = 0.0;
  }
  out_flow[o] = dx;
  out_flow[o + 1u] = dy;
}
