/*
 * Converts between linear ProPhoto and D50 Lab by way of XYZ, and hands out the matrices shared by
 * the grading stages. The sRGB matrices are forwarded from working_rgb; the XYZ one is kept here.
 */
#include "portrait_retouching/color_grading/color_space.hpp"

namespace zv::color_grading {

const Mat3& pp_to_lin_srgb() { return working_rgb::working_to_linear_srgb(); }
const Mat3& lin_srgb_to_pp() { return working_rgb::linear_srgb_to_working(); }

// Row by row, the inverse of the coefficients written out in prophoto_to_lab; change both together
// or the round trip breaks.
const Mat3& xyz_d50_to_pp() {
  static const Mat3 m = {1.3459433f, -0.2556075f, -0.0511118f, -0.5445988f, 1.5081671f,
                         0.0205351f, 0.0f,        0.0f,        1.2118126f};
  return m;
}

void prophoto_to_lab(const float* rgb, float* lab) {
  const float r = rgb[0], g = rgb[1], b = rgb[2];
  const float x = 0.7976749f * r + 0.1351917f * g + 0.0313534f * b;
  const float y = 0.2880402f * r + 0.7118741f * g + 0.0000857f * b;
  const float z = 0.82521f * b;
  // Negative XYZ is cut to 0, so such colours do not survive the trip back.
  const float fx = lab_f(std::max(x / 0.96422f, 0.0f));
  const float fy = lab_f(std::max(y, 0.0f));
  const float fz = lab_f(std::max(z / 0.82521f, 0.0f));
  lab[0] = 116.0f * fy - 16.0f;
  lab[1] = 500.0f * (fx - fy);
  lab[2] = 200.0f * (fy - fz);
}

void lab_to_prophoto(const float* lab, float* rgb) {
  const float fy = (lab[0] + 16.0f) / 116.0f;
  const float fx = lab[1] / 500.0f + fy;
  const float fz = fy - lab[2] / 200.0f;
  const float xyz[3] = {0.96422f * lab_f_inv(fx), lab_f_inv(fy), 0.82521f * lab_f_inv(fz)};
  working_rgb::mul(xyz_d50_to_pp(), xyz, rgb);
}

}  // namespace zv::color_grading
