// Shared frame of the in-place post passes over a rectangle of a linear
// ProPhoto image: the 32-byte parameter block (binding `ROI_PARAMS_BINDING`)
// and the colour conversions they work in. The rectangle is inclusive; a
// pixel outside it or whose mask is below the threshold is left alone.

layout(std140, binding = ROI_PARAMS_BINDING) uniform Params {
  uint width;
  uint height;
  uint roi_x0;
  uint roi_y0;
  uint roi_x1;
  uint roi_y1;
  float degree;  // `amount` of the sharpen pass
  float mask_threshold;
} p;

bool in_roi(uint x, uint y) { return x >= p.roi_x0 && x <= p.roi_x1 && y >= p.roi_y0 && y <= p.roi_y1; }

// The mask covers the rectangle only (a whole image's mask per eye of a
// group photo would not fit in memory): rows of roi_x1 - roi_x0 + 1 values
// from its top-left corner. Valid inside the rectangle only.
uint roi_mask_index(uint x, uint y) { return (y - p.roi_y0) * (p.roi_x1 - p.roi_x0 + 1u) + (x - p.roi_x0); }

#include "portrait_retouching/gpu/compute/kernels/colour_convert.glsl"

float lab_f(float t) { return t > 0.008856452 ? pow(t, 1.0 / 3.0) : t / 0.12841856 + 0.13793103; }
float lab_f_inv(float t) { return t > 0.20689656 ? t * t * t : 0.12841856 * (t - 0.13793103); }

// CIE L*a*b* of linear sRGB, D65 white.
vec3 lin_rgb_to_lab(vec3 c) {
  const float x = 0.4124 * c.r + 0.3576 * c.g + 0.1805 * c.b;
  const float y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
  const float z = 0.0193 * c.r + 0.1192 * c.g + 0.9505 * c.b;
  const float fx = lab_f(x / 0.95047), fy = lab_f(y), fz = lab_f(z / 1.08883);
  return vec3(116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz));
}

// Back to linear sRGB, clamped to 0..1.
vec3 lab_to_lin_rgb(vec3 lab) {
  const float fy = (lab.x + 16.0) / 116.0;
  const float x = 0.95047 * lab_f_inv(fy + lab.y / 500.0);
  const float y = lab_f_inv(fy);
  const float z = 1.08883 * lab_f_inv(fy - lab.z / 200.0);
  const vec3 rgb = vec3(3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,
                        0.0557 * x - 0.2040 * y + 1.0570 * z);
  return clamp(rgb, 0.0, 1.0);
}
