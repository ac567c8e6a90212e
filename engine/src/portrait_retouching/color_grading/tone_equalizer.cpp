#include "portrait_retouching/color_grading/tone_equalizer.hpp"

#include <Eigen/Cholesky>
#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/avx2_clones.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/frame_buffer.hpp"

namespace zv::color_grading {

const std::array<float, kToneBands> kToneBandCentres = {
    -8.0f, -6.857143f, -5.714286f, -4.571429f, -3.4285715f, -2.2857144f, -1.1428572f, 0.0f};

namespace {

constexpr float kShadowWeight[9] = {0.60653067f, 0.8824969f,  1.0f,        0.8824969f, 0.60653067f,
                                    0.32465246f, 0.13533528f, 0.043936934f, 0.011108996f};
constexpr float kHighlightWeight[9] = {0.0050860695f, 0.022794181f, 0.07955951f, 0.21626517f, 0.45783335f,
                                       0.7548396f,    0.9692332f,   0.9692332f,  0.7548396f};

}  // namespace

std::array<float, 9> tone_targets(float s, float h) {
  std::array<float, 9> t{};
  for (int i = 0; i < 9; ++i) t[i] = std::exp2(2.0f * s * kShadowWeight[i] + 2.0f * h * kHighlightWeight[i]);
  return t;
}

std::optional<std::array<float, kToneBands>> band_weights(float s, float h) {
  Eigen::Matrix<float, 9, 8> a;
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 8; ++j) {
      const float d = float(i - 8) - kToneBandCentres[j];
      a(i, j) = std::exp(-(d * d) / kToneBandDivisor);
    }
  const std::array<float, 9> t = tone_targets(s, h);
  Eigen::Matrix<float, 8, 8> m;
  Eigen::Matrix<float, 8, 1> r;
  for (int j = 0; j < 8; ++j) {
    float sr = 0.0f;
    for (int i = 0; i < 9; ++i) sr += a(i, j) * t[i];
    r(j) = sr;
    for (int k = 0; k < 8; ++k) {
      float sm = 0.0f;
      for (int i = 0; i < 9; ++i) sm += a(i, j) * a(i, k);
      m(j, k) = sm;
    }
  }
  const Eigen::LLT<Eigen::Matrix<float, 8, 8>> llt(m);
  if (llt.info() != Eigen::Success) return std::nullopt;
  const auto l = llt.matrixL().toDenseMatrix();
  for (int i = 0; i < 8; ++i)
    if (!(l(i, i) > 0.0f)) return std::nullopt;
  const Eigen::Matrix<float, 8, 1> g = llt.solve(r);
  if (!g.allFinite()) return std::nullopt;
  std::array<float, kToneBands> out{};
  for (int j = 0; j < 8; ++j) out[j] = g(j);
  return out;
}

float band_gain(const std::array<float, kToneBands>& gains, float ev) {
  float sum = 0.0f;
  for (int j = 0; j < kToneBands; ++j) {
    const float d = ev - kToneBandCentres[j];
    sum += gains[j] * std::exp(-(d * d) / kToneBandDivisor);
  }
  return sum;
}

std::optional<std::vector<float>> solve_tone_equalizer_gains(float shadows, float highlights) {
  const auto gains = band_weights(shadows, highlights);
  if (!gains) return std::nullopt;
  return std::vector<float>(gains->begin(), gains->end());
}

namespace {

// Rows of the summed-area table kept at once: those one band of output rows
// reads (its 2r + 1 window rows and the row above them) plus the next band.
// On several threads the table is built in three steps a band, each one
// waiting on the last, so the bands are longer there.
constexpr std::size_t kBoxMeanBandRows = 64;
constexpr std::size_t kBoxMeanPooledBandRows = 256;
// Table columns one task adds down its rows on the pool.
constexpr std::size_t kBoxMeanColumnChunk = 128;

// Running sums of value(row[j]) into s[1 …] for Rows rows side by side,
// with (Above) each plus the table row above it: each row's sum is a chain
// of adds that waits on itself, so a few chains run at once. Row i's above
// is row i − 1 of the group (the first one's is `above`).
template <std::size_t Rows, bool Above, typename Value>
void sum_table_rows(const float* const* row, double* const* s, const double* above, std::size_t width,
                    Value value) {
  double acc[Rows] = {};
  for (std::size_t i = 0; i < Rows; ++i) s[i][0] = 0.0;
  for (std::size_t j = 1; j <= width; ++j) {
    // Unrolled, so the sums stay in registers.
#pragma GCC unroll 4
    for (std::size_t i = 0; i < Rows; ++i) {
      acc[i] += value(row[i][j - 1]);
      if constexpr (Above) {
        s[i][j] = acc[i] + (i == 0 ? above[j] : s[i - 1][j]);
      } else {
        s[i][j] = acc[i];
      }
    }
  }
}

// row[j] += above[j] for j in [j0, j1): the step down a column of the
// table, in lanes.
ZV_AVX2_CLONES void add_row_above(const double* above, double* row, std::size_t j0, std::size_t j1) {
  using Doubles4 = double __attribute__((vector_size(32)));
  std::size_t j = j0;
  for (; j + 4 <= j1; j += 4) {
    Doubles4 a, b;
    __builtin_memcpy(&a, above + j, sizeof a);
    __builtin_memcpy(&b, row + j, sizeof b);
    b += a;
    __builtin_memcpy(row + j, &b, sizeof b);
  }
  for (; j < j1; ++j) row[j] += above[j];
}

// Means of one output row from the table rows above its window (`top`) and
// at its foot (`bottom`), window rows `rows` deep.
ZV_AVX2_CLONES void mean_row(const double* top, const double* bottom, std::size_t width, std::size_t r,
                             std::size_t rows, float* out) {
  const auto at = [&](std::size_t x) {
    const std::size_t x0 = x > r ? x - r : 0;
    const std::size_t x1 = std::min<std::size_t>(x + r, width - 1);
    const double sum = bottom[x1 + 1] - top[x1 + 1] - bottom[x0] + top[x0];
    out[x] = float(sum / double((x1 - x0 + 1) * rows));
  };
  // Windows inside the row share one count and run in lanes; the same
  // operations in the same order, so the same means.
  const std::size_t inner_begin = std::min(r, width);
  const std::size_t inner_end = width > r ? std::max(inner_begin, width - r) : inner_begin;
  for (std::size_t x = 0; x < inner_begin; ++x) at(x);
  const double count = double((2 * r + 1) * rows);
  using Doubles4 = double __attribute__((vector_size(32)));
  using Floats4 = float __attribute__((vector_size(16)));
  std::size_t x = inner_begin;
  for (; x + 4 <= inner_end; x += 4) {
    Doubles4 b1, t1, b0, t0;
    __builtin_memcpy(&b1, bottom + x + r + 1, sizeof b1);
    __builtin_memcpy(&t1, top + x + r + 1, sizeof t1);
    __builtin_memcpy(&b0, bottom + x - r, sizeof b0);
    __builtin_memcpy(&t0, top + x - r, sizeof t0);
    const Floats4 mean = __builtin_convertvector((b1 - t1 - b0 + t0) / count, Floats4);
    __builtin_memcpy(out + x, &mean, sizeof mean);
  }
  for (; x < inner_end; ++x) {
    const double sum = bottom[x + r + 1] - top[x + r + 1] - bottom[x - r] + top[x - r];
    out[x] = float(sum / count);
  }
  for (; x < width; ++x) at(x);
}

// The box mean of value(in[i]) through an f64 summed-area table built in
// bands of rows over a ring of 2r + 2 + band rows, not for the whole frame
// (192 MB at 24 MP): each table entry is summed in the same order as a
// whole-frame table, so the means are the same bit for bit. The table sums
// what `value` gives, so a plane of squares need not be made first.
template <typename Value>
std::vector<float> box_mean_of(std::span<const float> in, uint32_t width, uint32_t height, uint32_t r,
                               Value value) {
  const std::size_t w1 = std::size_t(width) + 1;
  const bool pooled = parallel_threads() > 1;
  const std::size_t band_rows = pooled ? kBoxMeanPooledBandRows : kBoxMeanBandRows;
  const std::size_t ring_rows = std::min<std::size_t>(std::size_t(height) + 1, 2 * std::size_t(r) + 2 + band_rows);
  // Every row but the zero row 0 is written before it is read.
  const std::unique_ptr<double[]> ring(new double[ring_rows * w1]);
  std::fill(ring.get(), ring.get() + w1, 0.0);
  auto sat_row = [&](std::size_t k) { return ring.get() + (k % ring_rows) * w1; };
  // Table rows k … k + n − 1 (n up to 4), each added to the row above it
  // too when `above_too` holds true.
  const auto sum_rows = [&](auto above_too, std::size_t k, std::size_t n) {
    constexpr bool Above = decltype(above_too)::value;
    const float* rows[4] = {};
    double* sums[4] = {};
    for (std::size_t i = 0; i < n; ++i) {
      rows[i] = in.data() + (k + i - 1) * width;
      sums[i] = sat_row(k + i);
    }
    const double* above = sat_row(k - 1);
    switch (n) {
      case 4: return sum_table_rows<4, Above>(rows, sums, above, width, value);
      case 3: return sum_table_rows<3, Above>(rows, sums, above, width, value);
      case 2: return sum_table_rows<2, Above>(rows, sums, above, width, value);
      default: return sum_table_rows<1, Above>(rows, sums, above, width, value);
    }
  };
  // Table rows first … last. On one thread each row is added to the one
  // above while both are in cache. On the pool the rows' running sums are
  // taken side by side, then the columns carried down them side by side:
  // the same adds in the same order, so the same table.
  const auto build_rows = [&](std::size_t first, std::size_t last) {
    if (!pooled) {
      for (std::size_t k = first; k <= last; k += 4) sum_rows(std::true_type{}, k, std::min<std::size_t>(4, last - k + 1));
      return;
    }
    parallel_rows(last - first + 1, [&](std::size_t a, std::size_t b) {
      for (std::size_t k = first + a; k < first + b; k += 4)
        sum_rows(std::false_type{}, k, std::min<std::size_t>(4, first + b - k));
    });
    const std::size_t chunks = (width + kBoxMeanColumnChunk - 1) / kBoxMeanColumnChunk;
    parallel_rows(chunks, [&](std::size_t a, std::size_t b) {
      const std::size_t j0 = 1 + a * kBoxMeanColumnChunk, j1 = std::min<std::size_t>(w1, 1 + b * kBoxMeanColumnChunk);
      for (std::size_t k = first; k <= last; ++k) add_row_above(sat_row(k - 1), sat_row(k), j0, j1);
    });
  };
  std::vector<float> out = new_buffer(std::size_t(width) * height);
  std::size_t built = 0;  // table rows 0 … built hold their sums; row 0 is zero
  for (std::size_t ya = 0; ya < height; ya += band_rows) {
    const std::size_t yb = std::min<std::size_t>(ya + band_rows, height);
    const std::size_t need = std::min<std::size_t>(yb - 1 + r, height - 1) + 1;
    // Row 0 is zero, and no sum is −0, so adding it changes nothing.
    if (need > built) build_rows(built + 1, need);
    built = std::max(built, need);
    parallel_rows(yb - ya, [&](std::size_t a, std::size_t b) {
      for (std::size_t y = ya + a; y < ya + b; ++y) {
        const std::size_t y0 = y > r ? y - r : 0;
        const std::size_t y1 = std::min<std::size_t>(y + r, height - 1) + 1;
        mean_row(sat_row(y0), sat_row(y1), width, r, y1 - y0, out.data() + y * width);
      }
    });
  }
  return out;
}

float square_of_sample(float v) { return v * v; }

}  // namespace

std::vector<float> box_mean(std::span<const float> in, uint32_t width, uint32_t height, uint32_t r) {
  return box_mean_of(in, width, height, r, [](float v) { return v; });
}

std::vector<float> guided_filter(std::span<const float> in, uint32_t width, uint32_t height, uint32_t radius,
                                 float eps) {
  // A full-frame plane is a hundred megabytes: each is given up as soon as
  // nothing reads it, and a and b take the places of the means they come
  // from.
  const std::size_t n = std::size_t(width) * height;
  std::vector<float> mean_i = box_mean(in, width, height, radius);
  std::vector<float> mean_ii = box_mean_of(in, width, height, radius, square_of_sample);
  std::vector<float>& av = mean_ii;
  std::vector<float>& bv = mean_i;
  parallel_rows(n, [&](std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b; ++i) {
      const float var = mean_ii[i] - mean_i[i] * mean_i[i];
      const float ai = var / (var + eps);
      bv[i] = mean_i[i] - ai * mean_i[i];
      av[i] = ai;
    }
  }, 16384);
  std::vector<float> out = box_mean(av, width, height, radius);
  free_buffer(av);
  const std::vector<float> mean_b = box_mean(bv, width, height, radius);
  free_buffer(bv);
  parallel_rows(n, [&](std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b; ++i) out[i] = out[i] * in[i] + mean_b[i];
  }, 16384);
  return out;
}

namespace {

void normalise_into(std::span<const float> y, float scale, float* out) {
  parallel_rows(y.size(), [&](std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b; ++i) out[i] = std::max(y[i] * scale, 1e-10f);
  }, 16384);
}

std::vector<float> guided_smooth(std::span<const float> normalised, uint32_t width, uint32_t height) {
  return guided_filter(normalised, width, height, luminance_smoothing_radius(width, height), 1e-4f);
}

}  // namespace

std::size_t luminance_sample_stride(std::size_t pixels) { return std::max<std::size_t>(1, pixels / 20000); }

float normalising_scale_of_samples(std::vector<float> samples) {
  std::sort(samples.begin(), samples.end());
  const float median = samples[samples.size() / 2];
  return 0.0625f / (median + 1e-10f);
}

float normalising_scale(std::span<const float> y) {
  const std::size_t n = y.size();
  const std::size_t stride = luminance_sample_stride(n);
  std::vector<float> samples;
  samples.reserve((n - 1) / stride + 1);
  for (std::size_t i = 0; i < n; i += stride) samples.push_back(y[i]);
  return normalising_scale_of_samples(std::move(samples));
}

uint32_t luminance_smoothing_radius(uint32_t width, uint32_t height) {
  return std::max<uint32_t>(8, std::min(width, height) / 20);
}

void normalise_luminance(std::span<float> y, float scale) { normalise_into(y, scale, y.data()); }

std::vector<float> smooth_normalised_band(std::span<const float> normalised, uint32_t width, uint32_t rows,
                                          uint32_t radius) {
  if (width == 0 || rows == 0 || normalised.size() != std::size_t(width) * rows) return {};
  return guided_filter(normalised, width, rows, radius, 1e-4f);
}

std::vector<float> shadows_highlights_luminance(const std::vector<float>& rp, const std::vector<float>& gp,
                                                const std::vector<float>& bp) {
  const std::size_t n = rp.size();
  std::vector<float> lum = new_buffer<float>(n);
  parallel_rows(n, [&](std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b; ++i)
      lum[i] = std::max(0.0f, pp_lum(pp_from_gamma(rp[i]), pp_from_gamma(gp[i]), pp_from_gamma(bp[i])));
  }, 4096);
  return lum;
}

std::vector<float> smooth_luminance_guided(std::span<const float> y, uint32_t width, uint32_t height) {
  const std::size_t n = std::size_t(width) * height;
  if (width == 0 || height == 0 || y.size() != n) return {};
  std::vector<float> normalised = new_buffer<float>(n);
  normalise_into(y, normalising_scale(y), normalised.data());
  return guided_smooth(normalised, width, height);
}

std::vector<float> smooth_luminance_guided(std::vector<float>&& y, uint32_t width, uint32_t height) {
  const std::size_t n = std::size_t(width) * height;
  if (width == 0 || height == 0 || y.size() != n) return {};
  // The plane is normalised in its own memory: one plane fewer while the
  // filter runs.
  normalise_into(y, normalising_scale(y), y.data());
  std::vector<float> smooth = guided_smooth(y, width, height);
  free_buffer(y);
  return smooth;
}

ShadowsHighlightsPrepared prepare_shadows_highlights(float shadows, float highlights) {
  ShadowsHighlightsPrepared prep;
  if (!(std::fabs(highlights) > 1e-5f || std::fabs(shadows) > 1e-5f)) return prep;
  const float s = std::clamp(shadows, -1.0f, 1.0f), h = std::clamp(highlights, -1.0f, 1.0f);
  if (std::fabs(s) < 1e-6f && std::fabs(h) < 1e-6f) return prep;
  prep.active = 1;
  if (const auto gains = band_weights(s, h)) {
    prep.use_factors = 1;
    std::copy(gains->begin(), gains->end(), prep.factors);
  }
  return prep;
}

void apply_shadows_highlights(const ShadowsHighlightsPrepared& prep, std::vector<float>& rp, std::vector<float>& gp,
                              std::vector<float>& bp, uint32_t width, uint32_t height) {
  const std::size_t n = std::size_t(width) * height;
  if (!prep.active || rp.size() != n || gp.size() != n || bp.size() != n) return;
  const std::vector<float> smooth = smooth_luminance_guided(shadows_highlights_luminance(rp, gp, bp), width, height);
  apply_shadows_highlights_gains(prep, rp, gp, bp, smooth);
}

void apply_shadows_highlights_gains(const ShadowsHighlightsPrepared& prep, std::vector<float>& rp,
                                    std::vector<float>& gp, std::vector<float>& bp, std::span<const float> smooth) {
  const std::size_t n = rp.size();
  if (!prep.active || smooth.size() != n || gp.size() != n || bp.size() != n || !prep.use_factors) return;
  std::array<float, kToneBands> gains;
  std::copy(prep.factors, prep.factors + kToneBands, gains.begin());
  parallel_rows(n, [&](std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b; ++i) {
      const float ev = std::clamp(std::log2(std::max(smooth[i], 1e-10f)), -8.0f, 0.0f);
      const float gain = std::clamp(band_gain(gains, ev), 0.25f, 4.0f);
      if (std::fabs(gain - 1.0f) < 1e-6f) continue;
      for (std::vector<float>* plane : {&rp, &gp, &bp}) {
        const float l = clamp0(pp_from_gamma((*plane)[i]) * gain);
        (*plane)[i] = pp_to_gamma(l);
      }
    }
  }, 4096);
}

}  // namespace zv::color_grading
