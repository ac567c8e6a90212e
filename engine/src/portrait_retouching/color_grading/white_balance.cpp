/*
 * Evaluates the white balance polynomial on encoded sRGB values and returns linear ProPhoto. The
 * coefficients come from a least-squares fit that runs on first use and is then shared read-only.
 * For a whole image, prepare_white_balance folds temperature and tint into 56 coefficients per
 * channel, and white_balance_pixels applies them in parallel, eight pixels at a time with single
 * pixels for the rest. The one-pixel and eight-pixel paths and the full 252-term form end in
 * finish_white_balance, which blends, clamps and decodes.
 */
#include "portrait_retouching/color_grading/white_balance.hpp"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "common/parallel/parallel_rows.hpp"
#include "common/system/vector_state.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/stage_checks.hpp"

namespace zv::color_grading {

namespace {

// Monomials of degree <= 5 in `Vars` variables: 1, then each degree with
// non-decreasing factor indices in lexicographic order. Monomial n is
// monomial parent[n] times variable factor[n]; tuples are sorted, so the
// last factor is the largest and the parent comes earlier.
template <int Vars, std::size_t Terms>
struct Monomials {
  // Terms must equal the number of monomials the constructor makes, or n runs past the arrays: 56
  // for three variables (1 + 3 + 6 + 10 + 15 + 21), 252 for five.
  std::array<uint8_t, Terms> parent{};
  std::array<uint8_t, Terms> factor{};
  std::array<std::array<uint8_t, Vars>, Terms> exponent{};
  Monomials() {
    // Largest factor of each monomial so far. Starting the next factor there keeps tuples sorted,
    // so no product appears twice. With three variables, monomial 7 is (1, 1): parent 2, factor 1,
    // exponents {0, 2, 0}.
    std::array<uint8_t, Terms> last{};
    std::size_t n = 1, prev_begin = 0, prev_end = 1;
    for (int degree = 1; degree <= 5; ++degree) {
      const std::size_t begin = n;
      for (std::size_t m = prev_begin; m < prev_end; ++m)
        for (int f = degree == 1 ? 0 : last[m]; f < Vars; ++f) {
          parent[n] = uint8_t(m);
          factor[n] = uint8_t(f);
          last[n] = uint8_t(f);
          exponent[n] = exponent[m];
          ++exponent[n][f];
          ++n;
        }
      // The monomials just made become the parents of the next degree.
      prev_begin = begin;
      prev_end = n;
    }
  }
};
using MonomialTable = Monomials<5, kWbTerms>;
using ColourMonomials = Monomials<3, kWbColourTerms>;

// A function-local static is built once even when several worker threads arrive together;
// afterwards it is only read.
const ColourMonomials& colour_monomials() {
  static const ColourMonomials table;
  return table;
}

const MonomialTable& monomials() {
  static const MonomialTable table;
  return table;
}

// One row per output channel, in the order of the first six features: 1, R', G', B', t, s. The fit
// leaves these values alone and solves for the other 246.
constexpr float kFixed[3][6] = {
    {0.020528587f, 1.0280497f, -0.24142460f, -0.11690282f, -0.10223439f, -0.0054627224f},
    {-0.010249960f, -0.011995475f, 1.0744891f, -0.020564727f, -0.014702193f, 0.0042924271f},
    {-0.028722106f, -0.079931572f, 0.11101867f, 1.2994761f, 0.066866152f, -0.044182856f},
};

// Encoded-value gain of each channel as a quadratic in temperature and
// tint, through the model's mid-grey behaviour: neutral (1.048, 1.052,
// 1.042), warm (1.744, 1.468, 0.916), cool (1.082, 1.34, >= 2), magenta
// (1.248, 0.928, 1.636), green (0.708, 1.528, 0.91).
double target_gain(int c, double t, double s) {
  static constexpr double k0[3] = {1.048, 1.052, 1.042};
  static constexpr double kt_pos[3] = {1.744, 1.468, 0.916}, kt_neg[3] = {1.082, 1.34, 2.08};
  static constexpr double ks_pos[3] = {1.248, 0.928, 1.636}, ks_neg[3] = {0.708, 1.528, 0.91};
  // Half the difference and half the sum make the parabola pass through all three points. For red,
  // t1 = 0.331 and t2 = 0.365, so t = 1 gives 1.048 + 0.331 + 0.365 = 1.744 and t = −1 gives
  // 1.082.
  const double t1 = (kt_pos[c] - kt_neg[c]) / 2, t2 = (kt_pos[c] + kt_neg[c]) / 2 - k0[c];
  const double s1 = (ks_pos[c] - ks_neg[c]) / 2, s2 = (ks_pos[c] + ks_neg[c]) / 2 - k0[c];
  // There is no t·s term: the shifts from temperature and tint simply add.
  return k0[c] + t1 * t + t2 * t * t + s1 * s + s2 * s * s;
}

// Builds the weighted normal equations sample by sample and solves the three channels together. It
// may use white_balance_features but nothing that calls white_balance_coefficients, whose static
// is still being initialised while this runs.
std::array<float, 3 * kWbTerms> fit_coefficients() {
  constexpr int kRgbLevels = 6, kTsLevels = 7;
  constexpr std::size_t kFree = kWbTerms - 6;
  struct Sample {
    float v[5];
    // The grid's 6 × 6 × 6 × 7 × 7 = 10584 samples weigh 1 each; the five mid-grey samples weigh
    // 1e4 each and so outweigh the whole grid.
    double weight;
  };
  std::vector<Sample> samples;
  for (int r = 0; r < kRgbLevels; ++r)
    for (int g = 0; g < kRgbLevels; ++g)
      for (int b = 0; b < kRgbLevels; ++b)
        for (int t = 0; t < kTsLevels; ++t)
          for (int s = 0; s < kTsLevels; ++s)
            samples.push_back({{r / 5.0f, g / 5.0f, b / 5.0f, t / 3.0f - 1.0f, s / 3.0f - 1.0f}, 1.0});
  // The mid-grey behaviour above is held closely.
  for (auto [t, s] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {-1.f, 0.f}, {0.f, 1.f}, {0.f, -1.f}})
    samples.push_back({{0.5f, 0.5f, 0.5f, t, s}, 1e4});

  Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(kFree, kFree);
  Eigen::MatrixXd rhs = Eigen::MatrixXd::Zero(kFree, 3);
  Eigen::VectorXd row(kFree);
  float f[kWbTerms];
  for (const Sample& smp : samples) {
    white_balance_features(smp.v, f);
    for (std::size_t j = 0; j < kFree; ++j) row[j] = f[6 + j];
    // Only the lower triangle is written here; it is mirrored into a full matrix after the loop.
    normal.selfadjointView<Eigen::Lower>().rankUpdate(row, smp.weight);
    for (int c = 0; c < 3; ++c) {
      // The fixed terms' share is taken off the target, so the free terms fit only what remains.
      double fixed = 0;
      for (int j = 0; j < 6; ++j) fixed += double(kFixed[c][j]) * f[j];
      // The target is not limited to 1: blue 0.5 at t = −1 aims at 2.08 × 0.5 = 1.04. The clamp
      // comes later, in finish_white_balance.
      const double target = target_gain(c, smp.v[3], smp.v[4]) * smp.v[c];
      rhs.col(c) += smp.weight * (target - fixed) * row;
    }
  }
  Eigen::MatrixXd full = normal.selfadjointView<Eigen::Lower>();
  full.diagonal().array() += 1e-9;  // the grid pins every monomial; this only guards rounding
  const Eigen::MatrixXd coef = full.ldlt().solve(rhs);

  std::array<float, 3 * kWbTerms> out{};
  for (int c = 0; c < 3; ++c) {
    for (int j = 0; j < 6; ++j) out[c * kWbTerms + j] = kFixed[c][j];
    for (std::size_t j = 0; j < kFree; ++j) out[c * kWbTerms + 6 + j] = float(coef(j, c));
  }
  return out;
}

// e0 may be larger than e1, which gives a falling ramp, but the two must differ. With edges 1 and
// 0.98, x = 0.99 gives u = 0.5 and a result of 0.5.
inline float smoothstep(float e0, float e1, float x) {
  const float u = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return u * u * (3.0f - 2.0f * u);
}

// Fades the model out near black and white, decodes, back to ProPhoto.
void finish_white_balance(const float* v, const float* model, float* out) {
  const float luma = 0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2];
  // The product is 0 at luma 0 and 1, and 1 between 0.02 and 0.98. At 0 the model has no say and
  // the input's encoded value is kept.
  const float protect = smoothstep(0.0f, 0.02f, luma) * smoothstep(1.0f, 0.98f, luma);
  float lin[3];
  // Clamping follows the blend because the polynomial can leave the range 0 to 1.
  for (int c = 0; c < 3; ++c) lin[c] = srgb_to_lin(std::clamp(v[c] + protect * (model[c] - v[c]), 0.0f, 1.0f));
  working_rgb::mul(lin_srgb_to_pp(), lin, out);
}

}  // namespace

void white_balance_features(const float v[5], float* f) {
  const MonomialTable& m = monomials();
  f[0] = 1.0f;
  // Parents have smaller indices, so f[parent] is ready by the time it is read and each monomial
  // costs one multiplication.
  for (std::size_t n = 1; n < kWbTerms; ++n) f[n] = f[m.parent[n]] * v[m.factor[n]];
}

const std::array<float, 3 * kWbTerms>& white_balance_coefficients() {
  // The first caller pays for the fit, and threads arriving meanwhile wait for it.
  static const std::array<float, 3 * kWbTerms> coefficients = fit_coefficients();
  return coefficients;
}

void white_balance_poly(const float* rgb, float temperature, float tint, float* out) {
  const float t = std::clamp(temperature, -1.0f, 1.0f);
  const float s = std::clamp(tint, -1.0f, 1.0f);
  float lin[3];
  working_rgb::mul(pp_to_lin_srgb(), rgb, lin);
  float v[5];
  // Colours outside the sRGB gamut are clipped here, before the model, so they come out clipped
  // even where the model is faded out.
  for (int c = 0; c < 3; ++c) v[c] = lin_to_srgb(std::clamp(lin[c], 0.0f, 1.0f));
  v[3] = t, v[4] = s;
  float f[kWbTerms];
  white_balance_features(v, f);
  const auto& w = white_balance_coefficients();
  // Three independent chains, each still summed in monomial order.
  const float* kr = w.data();
  const float* kg = kr + kWbTerms;
  const float* kb = kg + kWbTerms;
  float model[3] = {0.0f, 0.0f, 0.0f};
  for (std::size_t n = 0; n < kWbTerms; ++n) {
    model[0] += kr[n] * f[n];
    model[1] += kg[n] * f[n];
    model[2] += kb[n] * f[n];
  }
  finish_white_balance(v, model, out);
}

WhiteBalancePrepared prepare_white_balance(float temperature, float tint) {
  WhiteBalancePrepared prep;
  // NaN is taken as 0 before the clamp, which would not bring it into range; otherwise it would
  // reach the folded coefficients through pow.
  prep.temperature = std::isnan(temperature) ? 0.0f : std::clamp(temperature, -1.0f, 1.0f);
  prep.tint = std::isnan(tint) ? 0.0f : std::clamp(tint, -1.0f, 1.0f);
  // Only a flag for the caller: the pixel functions do not read it. The model at 0, 0 is not the
  // identity, since its mid-grey gains aim at 1.048, 1.052 and 1.042.
  prep.active = any_above(prep.temperature, prep.tint) ? 1 : 0;
  const MonomialTable& full = monomials();
  const ColourMonomials& colour = colour_monomials();
  const auto& w = white_balance_coefficients();
  // Summed in double and narrowed once at the end, as up to 21 full terms fall on one colour
  // monomial.
  double folded[3][kWbColourTerms] = {};
  for (std::size_t n = 0; n < kWbTerms; ++n) {
    const auto& e = full.exponent[n];
    // Finds the colour monomial with the same R', G', B' powers. The search ends because those
    // powers sum to at most 5 and the colour table holds each such combination.
    std::size_t k = 0;
    while (colour.exponent[k][0] != e[0] || colour.exponent[k][1] != e[1] || colour.exponent[k][2] != e[2]) ++k;
    // pow(0, 0) is 1, so terms without temperature or tint survive at neutral sliders. At
    // temperature 0.5, the coefficient of R'·t² adds a quarter of itself to that of R'.
    const double scale = std::pow(double(prep.temperature), e[3]) * std::pow(double(prep.tint), e[4]);
    for (int c = 0; c < 3; ++c) folded[c][k] += double(w[c * kWbTerms + n]) * scale;
  }
  for (int c = 0; c < 3; ++c)
    for (std::size_t k = 0; k < kWbColourTerms; ++k) prep.folded[c][k] = float(folded[c][k]);
  return prep;
}

// The input is read in full before out is written, so both may point at the same pixel.
void white_balance_pixel(const WhiteBalancePrepared& prep, const float* rgb, float* out) {
  float lin[3];
  working_rgb::mul(pp_to_lin_srgb(), rgb, lin);
  float v[3];
  for (int c = 0; c < 3; ++c) v[c] = lin_to_srgb(std::clamp(lin[c], 0.0f, 1.0f));
  const ColourMonomials& m = colour_monomials();
  float f[kWbColourTerms];
  f[0] = 1.0f;
  for (std::size_t n = 1; n < kWbColourTerms; ++n) f[n] = f[m.parent[n]] * v[m.factor[n]];
  float model[3] = {0.0f, 0.0f, 0.0f};
  for (std::size_t n = 0; n < kWbColourTerms; ++n) {
    model[0] += prep.folded[0][n] * f[n];
    model[1] += prep.folded[1][n] * f[n];
    model[2] += prep.folded[2][n] * f[n];
  }
  finish_white_balance(v, model, out);
}

namespace {

using WbLanes = float __attribute__((vector_size(32)));
// Must match the 32-byte vector: eight floats of four bytes.
constexpr std::size_t kWbLanes = 8;

// Eight pixels of white_balance_pixel at once, one lane each: every lane
// multiplies and adds in the order of the single pixel, and no build of it
// fuses a multiply with its add, so the results are the same bits; the 56
// monomials and 168 products are the pixel's cost. The sums are three
// values of their own: as an array they went through memory at every term,
// and that chain was most of the stage's time.
__attribute__((always_inline)) inline void white_balance_eight_lanes(const WhiteBalancePrepared& prep,
                                                                     const float* in, float* out) {
  // Stored by channel, then by pixel, so that each row loads as one vector.
  float v[3][kWbLanes];
  for (std::size_t k = 0; k < kWbLanes; ++k) {
    float lin[3];
    working_rgb::mul(pp_to_lin_srgb(), in + 3 * k, lin);
    for (int c = 0; c < 3; ++c) v[c][k] = lin_to_srgb(std::clamp(lin[c], 0.0f, 1.0f));
  }
  const ColourMonomials& m = colour_monomials();
  WbLanes vars[3];
  for (int c = 0; c < 3; ++c) std::memcpy(&vars[c], v[c], sizeof(WbLanes));
  WbLanes f[kWbColourTerms];
  f[0] = WbLanes{1, 1, 1, 1, 1, 1, 1, 1};
  WbLanes r = {}, g = {}, b = {};
  // The constant term goes first, as in the single pixel's sum; a different order could round
  // differently.
  r += prep.folded[0][0] * f[0];
  g += prep.folded[1][0] * f[0];
  b += prep.folded[2][0] * f[0];
  for (std::size_t n = 1; n < kWbColourTerms; ++n) {
    const WbLanes term = f[m.parent[n]] * vars[m.factor[n]];
    f[n] = term;
    r += prep.folded[0][n] * term;
    g += prep.folded[1][n] * term;
    b += prep.folded[2][n] * term;
  }
  for (std::size_t k = 0; k < kWbLanes; ++k) {
    const float pv[3] = {v[0][k], v[1][k], v[2][k]}, pm[3] = {r[k], g[k], b[k]};
    finish_white_balance(pv, pm, out + 3 * k);
  }
}

// AVX2 holds a group's eight lanes in one register where the baseline
// needs two; AVX2 has no fused multiply-add of its own (that is FMA), so
// both builds give the same bits.
__attribute__((target("avx2"))) void white_balance_eights_avx2(const WhiteBalancePrepared& prep, const float* in,
                                                                float* out, std::size_t groups) {
  // Forced inlining puts the shared body inside this function, so it is compiled for AVX2 here and
  // for the baseline in white_balance_eights.
  for (std::size_t k = 0; k < groups; ++k)
    white_balance_eight_lanes(prep, in + 3 * kWbLanes * k, out + 3 * kWbLanes * k);
}

void white_balance_eights(const WhiteBalancePrepared& prep, const float* in, float* out, std::size_t groups) {
  for (std::size_t k = 0; k < groups; ++k)
    white_balance_eight_lanes(prep, in + 3 * kWbLanes * k, out + 3 * kWbLanes * k);
}

}  // namespace

void white_balance_pixels(const WhiteBalancePrepared& prep, const float* in, float* out, std::size_t pixels) {
  parallel_rows(
      pixels,
      [&](std::size_t begin, std::size_t end) {
        // A range of 1027 pixels makes 128 groups and leaves 3 for white_balance_pixel. Both give
        // the same bits, so the result does not depend on where the ranges are cut.
        const std::size_t groups = (end - begin) / kWbLanes;
        // The check must come before the call: a CPU without AVX2 would stop on an illegal
        // instruction.
        if (system::cpu_has_avx2()) white_balance_eights_avx2(prep, in + 3 * begin, out + 3 * begin, groups);
        else white_balance_eights(prep, in + 3 * begin, out + 3 * begin, groups);
        for (std::size_t i = begin + groups * kWbLanes; i < end; ++i)
          white_balance_pixel(prep, in + 3 * i, out + 3 * i);
      },
      1024);
}

Result<WorkingRgb> apply_white_balance(const WorkingRgb& image, float temperature, float tint) {
  // The length check comes first because the pixel loop trusts data.size() / 3 to be the pixel
  // count.
  if (auto ok = check_frame("white_balance", image.data.size(), image.width, image.height); !ok) return ok.error();
  const WhiteBalancePrepared prep = prepare_white_balance(temperature, tint);
  WorkingRgb out{std::vector<float>(image.data.size()), image.width, image.height};
  white_balance_pixels(prep, image.data.data(), out.data.data(), image.data.size() / 3);
  return out;
}

}  // namespace zv::color_grading
