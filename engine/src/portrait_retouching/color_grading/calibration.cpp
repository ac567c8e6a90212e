/*
 * Turns six hue and saturation values into one colour matrix and applies it, followed by a tint
 * weighted towards the shadows, to every pixel. apply_calibration checks the frame,
 * prepare_calibration cleans the values and derives matrix and flags, and calibrate_pixels spreads
 * calibrate_pixel over threads. The prepared values are only read in the loop, so the threads can
 * share them.
 */
#include "portrait_retouching/color_grading/calibration.hpp"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/stage_checks.hpp"

namespace zv::color_grading {

namespace {

// The same white as the XYZ triple in build_calibration_matrix: 0.95047 / (0.95047 + 1 + 1.08883)
// ≈ 0.3127. If the two drift apart, neutral values no longer give the identity.
constexpr float kWhiteX = 0.31272662f;
constexpr float kWhiteY = 0.32902312f;
// Offsets of red, green and blue from the white in polar form, angles in radians. Red lands near x
// 0.64, y 0.33.
constexpr float kBaseAngle[3] = {0.0029849280f, 1.6177275f, -2.1147962f};
constexpr float kBaseRadius[3] = {0.32727483f, 0.27127561f, 0.31440958f};

using M3 = Eigen::Matrix<float, 3, 3, Eigen::RowMajor>;

M3 to_eigen(const working_rgb::Mat3& m) { return Eigen::Map<const M3>(m.data()); }

}  // namespace

Result<working_rgb::Mat3> build_calibration_matrix(const CalibrationValues& v) {
  M3 p;
  for (int i = 0; i < 3; ++i) {
    const float hue = v[1 + 2 * i], sat = v[2 + 2 * i];
    // A hue of 1 turns the primary by π/8, or 22.5 degrees.
    const float angle = kBaseAngle[i] + hue * 0.7853982f * 0.5f;
    // Saturation 1 gives 1.5 times the radius and -1 gives half. The floor matters for callers
    // that pass unclamped values: at -2 or below the primary would otherwise reach the white or
    // cross to its other side.
    const float radius = std::max(kBaseRadius[i] * (1.0f + 0.5f * sat), 1e-6f);
    const float x = kWhiteX + radius * std::cos(angle);
    const float y = kWhiteY + radius * std::sin(angle);
    p(0, i) = x / y;
    p(1, i) = 1.0f;
    p(2, i) = (1.0f - x - y) / y;
  }
  if (std::fabs(p.determinant()) < 1e-8f) return make_error("calibration primaries matrix non-invertible");
  // Solves for the strength of each primary so that equal amounts of all three add up to the
  // white. This is what keeps greys grey however the primaries are turned.
  const Eigen::Vector3f s = p.inverse() * Eigen::Vector3f(0.95047f, 1.0f, 1.08883f);
  const M3 m = p * s.asDiagonal();
  M3 xyz_to_srgb;
  xyz_to_srgb << 3.2404552f, -1.5371391f, -0.49853155f, -0.969266f, 1.8760107f, 0.04155603f, 0.055643372f,
      -0.20402578f, 1.0572251f;
  const M3 c = xyz_to_srgb * m;
  // Read from right to left: ProPhoto to linear sRGB, the change of primaries, then back to
  // ProPhoto.
  const M3 k = to_eigen(lin_srgb_to_pp()) * c * to_eigen(pp_to_lin_srgb());
  working_rgb::Mat3 out;
  Eigen::Map<M3>(out.data()) = k;
  return out;
}

CalibrationPrepared prepare_calibration(const CalibrationValues& raw) {
  CalibrationValues v = raw;
  // NaN is tested first because std::clamp would pass it through.
  for (float& x : v) x = std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f);
  CalibrationPrepared prep;
  prep.active = std::any_of(v.begin(), v.end(), [](float x) { return std::fabs(x) >= 1e-5f; }) ? 1 : 0;
  prep.shadow_tint = v[0];
  prep.tint_active = std::fabs(v[0]) > 1e-5f ? 1 : 0;
  // On failure the identity default stays in place with matrix_present at 0, and the tint can
  // still run.
  if (auto m = build_calibration_matrix(v)) {
    prep.matrix_present = 1;
    std::copy(m->begin(), m->end(), prep.matrix);
  }
  return prep;
}

void calibrate_pixel(const CalibrationPrepared& prep, float* px) {
  float r = px[0], g = px[1], b = px[2];
  if (prep.matrix_present) {
    const float* k = prep.matrix;
    const float nr = k[0] * r + k[1] * g + k[2] * b;
    const float ng = k[3] * r + k[4] * g + k[5] * b;
    const float nb = k[6] * r + k[7] * g + k[8] * b;
    r = clamp0(nr), g = clamp0(ng), b = clamp0(nb);
  }
  if (prep.tint_active) {
    const float lum = pp_lum(r, g, b);
    // The weight falls from 1 at black to 0 at luminance 0.5. At luminance 0.1 it is 0.8 × 0.8 =
    // 0.64, so tint 1 lowers green by 0.0512 and raises red and blue by 0.0256 each.
    const float w = lum < 0.5f ? (1.0f - 2.0f * lum) * (1.0f - 2.0f * lum) : 0.0f;
    if (w > 0.0f) {
      const float shift = w * prep.shadow_tint * 0.08f;
      g = std::max(g - shift, 0.0f);
      r = std::max(r + shift / 2.0f, 0.0f);
      b = std::max(b + shift / 2.0f, 0.0f);
    }
  }
  px[0] = r, px[1] = g, px[2] = b;
}

void calibrate_pixels(const CalibrationPrepared& prep, const float* in, float* out, std::size_t pixels) {
  parallel_rows(
      pixels,
      [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          // The pixel is read in full before its result is written, so in and out may be the same
          // buffer.
          float px[3] = {in[3 * i], in[3 * i + 1], in[3 * i + 2]};
          calibrate_pixel(prep, px);
          std::copy(px, px + 3, out + 3 * i);
        }
      },
      4096);
}

Result<WorkingRgb> apply_calibration(const WorkingRgb& image, CalibrationValues values) {
  if (auto ok = check_frame("calibration", image.data.size(), image.width, image.height); !ok) return ok.error();
  const CalibrationPrepared prep = prepare_calibration(values);
  WorkingRgb out{std::vector<float>(image.data.size()), image.width, image.height};
  calibrate_pixels(prep, image.data.data(), out.data.data(), image.data.size() / 3);
  return out;
}

}  // namespace zv::color_grading
