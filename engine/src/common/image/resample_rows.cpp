#include "common/image/resample_rows.hpp"

// Plain loops for the vectoriser, built for AVX2 as well as the baseline
// (GCC needs to be asked to vectorise at this level; Clang does anyway).
#if defined(__GNUC__) && !defined(__clang__)
#define ZV_ROW_LANES __attribute__((target_clones("avx2", "default"), optimize("tree-vectorize", "vect-cost-model=dynamic")))
#else
#define ZV_ROW_LANES __attribute__((target_clones("avx2", "default")))
#endif

namespace zv::image_utils::resample_rows {

ZV_ROW_LANES void add_weighted_u8(float* out, const uint8_t* src, std::size_t n, float weight) {
  for (std::size_t i = 0; i < n; ++i) out[i] += weight * float(src[i]);
}

ZV_ROW_LANES void add_weighted_unit_u8(float* out, const uint8_t* src, std::size_t n, float weight) {
  for (std::size_t i = 0; i < n; ++i) out[i] += weight * (float(src[i]) * (1.0f / 255.0f));
}

ZV_ROW_LANES void add_weighted_f32(float* out, const float* src, std::size_t n, float weight) {
  for (std::size_t i = 0; i < n; ++i) out[i] += weight * src[i];
}

namespace {

typedef float RowLanes8 __attribute__((vector_size(32)));

}  // namespace

ZV_ROW_LANES void interleave_rows(const float* const* rows, std::size_t n, float* lanes) {
  std::size_t i = 0;
  // Eight samples of each row at a time: an 8 × 8 transpose in registers.
  for (; i + kRowLanes <= n; i += kRowLanes) {
    RowLanes8 r[kRowLanes];
    for (std::size_t j = 0; j < kRowLanes; ++j) __builtin_memcpy(&r[j], rows[j] + i, sizeof r[j]);
    RowLanes8 t[kRowLanes], u[kRowLanes];
    for (std::size_t j = 0; j < kRowLanes; j += 2) {
      t[j] = __builtin_shufflevector(r[j], r[j + 1], 0, 8, 1, 9, 4, 12, 5, 13);
      t[j + 1] = __builtin_shufflevector(r[j], r[j + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (std::size_t j = 0; j < kRowLanes; j += 4) {
      u[j] = __builtin_shufflevector(t[j], t[j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
      u[j + 1] = __builtin_shufflevector(t[j], t[j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
      u[j + 2] = __builtin_shufflevector(t[j + 1], t[j + 3], 0, 1, 8, 9, 4, 5, 12, 13);
      u[j + 3] = __builtin_shufflevector(t[j + 1], t[j + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (std::size_t s = 0; s < 4; ++s) {
      const RowLanes8 low = __builtin_shufflevector(u[s], u[s + 4], 0, 1, 2, 3, 8, 9, 10, 11);
      const RowLanes8 high = __builtin_shufflevector(u[s], u[s + 4], 4, 5, 6, 7, 12, 13, 14, 15);
      __builtin_memcpy(lanes + (i + s) * kRowLanes, &low, sizeof low);
      __builtin_memcpy(lanes + (i + s + 4) * kRowLanes, &high, sizeof high);
    }
  }
  for (; i < n; ++i)
    for (std::size_t j = 0; j < kRowLanes; ++j) lanes[i * kRowLanes + j] = rows[j][i];
}

template <uint32_t C>
[[gnu::always_inline]] inline void horizontal_lanes_of(const float* lanes, const uint32_t* start,
                                                       const uint32_t* count, const float* weights, uint32_t stride,
                                                       uint32_t nw, float* out) {
  for (uint32_t x = 0; x < nw; ++x) {
    RowLanes8 acc[C] = {};
    const float* wt = weights + std::size_t(x) * stride;
    for (uint32_t k = 0; k < count[x]; ++k) {
      const float* px = lanes + (std::size_t(start[x]) + k) * C * kRowLanes;
      for (uint32_t c = 0; c < C; ++c) {
        RowLanes8 v;
        __builtin_memcpy(&v, px + c * kRowLanes, sizeof v);
        acc[c] = acc[c] + wt[k] * v;
      }
    }
    for (uint32_t c = 0; c < C; ++c) __builtin_memcpy(out + (std::size_t(x) * C + c) * kRowLanes, &acc[c], sizeof acc[c]);
  }
}

ZV_ROW_LANES void horizontal_lanes(const float* lanes, uint32_t channels, const uint32_t* start, const uint32_t* count,
                                   const float* weights, uint32_t stride, uint32_t nw, float* out) {
  switch (channels) {
    case 1: return horizontal_lanes_of<1>(lanes, start, count, weights, stride, nw, out);
    case 2: return horizontal_lanes_of<2>(lanes, start, count, weights, stride, nw, out);
    case 3: return horizontal_lanes_of<3>(lanes, start, count, weights, stride, nw, out);
    default: return horizontal_lanes_of<4>(lanes, start, count, weights, stride, nw, out);
  }
}

}  // namespace zv::image_utils::resample_rows

#undef ZV_ROW_LANES
