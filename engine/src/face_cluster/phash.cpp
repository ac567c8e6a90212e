#include "face_cluster/phash.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/image/resample.hpp"
#include "common/system/vector_state.hpp"

namespace zv::face_cluster::phash {

namespace {

constexpr uint32_t kSide = 16;
constexpr uint64_t kDirectFrom = 262144;  // pixels; smaller photos go through the shared resampler

struct Tap {
  uint32_t left = 0;
  std::vector<float> w;
};

std::array<Tap, kSide> triangle_taps(uint32_t n) {
  std::array<Tap, kSide> taps;
  const float ratio = float(n) / float(kSide);
  const float support = std::max(ratio, 1.0f);
  for (uint32_t o = 0; o < kSide; ++o) {
    const float centre = (float(o) + 0.5f) * ratio;
    const int64_t left = std::max<int64_t>(int64_t(std::floor(centre - support)), 0);
    const int64_t right = std::clamp<int64_t>(int64_t(std::ceil(centre + support)), left + 1, int64_t(n));
    Tap& t = taps[o];
    t.left = uint32_t(left);
    float sum = 0;
    for (int64_t i = left; i < right; ++i) {
      const float w = std::max(0.0f, 1.0f - std::fabs((float(i) - (centre - 0.5f)) / support));
      t.w.push_back(w);
      sum += w;
    }
    if (sum > 0)
      for (float& w : t.w) w /= sum;
  }
  return taps;
}

// out[i] += w * in[i] over n values: each value multiplied then added, as
// one at a time. AVX2 takes eight lanes a step with the same rounding (it
// has no fused multiply-add: that is FMA), so the same bits.
void add_weighted_bytes_one_by_one(float* out, const uint8_t* in, float w, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] += w * float(in[i]);
}

__attribute__((target("avx2"))) void add_weighted_bytes_avx2(float* out, const uint8_t* in, float w, size_t n) {
  const __m256 weight = _mm256_set1_ps(w);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
    const __m256 values = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
    _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_loadu_ps(out + i), _mm256_mul_ps(weight, values)));
  }
  add_weighted_bytes_one_by_one(out + i, in + i, w, n - i);
}

void add_weighted_bytes(float* out, const uint8_t* in, float w, size_t n) {
  if (system::cpu_has_avx2()) add_weighted_bytes_avx2(out, in, w, n);
  else add_weighted_bytes_one_by_one(out, in, w, n);
}

// Both passes straight over the bytes, without an intermediate image. The
// vertical pass reads each photo row once, front to back, into every output
// row whose taps hold it (neighbouring taps overlap, so about two). Each
// output value takes its rows' terms in the rows' order, as an output row
// summing its own taps does, so the same sums.
Rgb8Image reduce_direct(const Rgb8Image& image) {
  const auto vt = triangle_taps(image.height), ht = triangle_taps(image.width);
  const size_t row = size_t(image.width) * 3;
  std::vector<float> rows(kSide * row, 0.0f);
  uint32_t first = 0;  // the first output row whose taps are not all read
  for (size_t y = 0; y < image.height; ++y) {
    while (first < kSide && y >= size_t(vt[first].left) + vt[first].w.size()) ++first;
    if (first == kSide) break;
    const uint8_t* in = image.data.data() + y * row;
    for (uint32_t o = first; o < kSide && y >= vt[o].left; ++o) {
      const size_t k = y - vt[o].left;
      if (k < vt[o].w.size()) add_weighted_bytes(rows.data() + o * row, in, vt[o].w[k], row);
    }
  }
  Rgb8Image thumb{kSide, kSide, std::vector<uint8_t>(kSide * kSide * 3)};
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      float acc[3] = {0, 0, 0};
      for (size_t k = 0; k < ht[x].w.size(); ++k) {
        const float* px = rows.data() + y * row + (size_t(ht[x].left) + k) * 3;
        for (int c = 0; c < 3; ++c) acc[c] += ht[x].w[k] * px[c];
      }
      for (int c = 0; c < 3; ++c) thumb.data[(y * kSide + x) * 3 + c] = uint8_t(std::clamp(std::round(acc[c]), 0.0f, 255.0f));
    }
  }
  return thumb;
}

}  // namespace

std::array<uint8_t, 256> grey_grid(const Rgb8Image& image) {
  std::array<uint8_t, 256> g{};
  if (image.width == 0 || image.height == 0) return g;
  const Rgb8Image thumb = uint64_t(image.width) * image.height < kDirectFrom
                              ? image_utils::resize(image, kSide, kSide, image_utils::ResizeFilter::Triangle)
                              : reduce_direct(image);
  for (size_t k = 0; k < 256; ++k) {
    const uint32_t r = thumb.data[k * 3], gr = thumb.data[k * 3 + 1], b = thumb.data[k * 3 + 2];
    g[k] = uint8_t((299 * r + 587 * gr + 114 * b) / 1000);
  }
  return g;
}

Hash compute_phash(const Rgb8Image& image) {
  const auto g = grey_grid(image);
  uint32_t sum = 0;
  for (uint8_t v : g) sum += v;
  const uint32_t mean = sum / 256;
  Hash h{};
  for (size_t k = 0; k < 256; ++k) {
    if (g[k] > mean) h[k / 64] |= uint64_t(1) << (63 - k % 64);
  }
  return h;
}

}  // namespace zv::face_cluster::phash
