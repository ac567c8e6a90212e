/*
 * Does the inner arithmetic of a separable resize on plain float and byte buffers. A weighted sum
 * of source rows gives one float row; eight such rows can then be interleaved so that the
 * horizontal sum runs on all eight at once, one row per vector lane, and a store step splits the
 * lanes back into rows while clamping to 0..1 or rounding to bytes. Nothing is kept between calls:
 * the caller owns the buffers and passes lanes on in that order. The byte kernels choose AVX2 at
 * run time through cpu_has_avx2, with plain loops as the other path.
 */
#include "common/image/resample_rows.hpp"

#include <immintrin.h>

#include <algorithm>

#include "common/avx2_clones.hpp"
#include "common/system/vector_state.hpp"

// Plain loops for the vectoriser, built for AVX2 as well as the baseline
// (GCC needs to be asked to vectorise at this level; Clang does anyway).
#if defined(__GNUC__) && !defined(__clang__)
#define ZV_ROW_LANES ZV_AVX2_CLONES __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#else
#define ZV_ROW_LANES ZV_AVX2_CLONES
#endif

namespace zv::image_utils::resample_rows {

namespace {

// Eight floats, one for each row of a group. Float pointers here need not be 32-byte aligned, so
// values of this type are loaded and stored through __builtin_memcpy rather than by casting the
// pointer.
typedef float RowLanes8 __attribute__((vector_size(32)));

// Sample conversions passed as types, so the call inlines into the loop. This one keeps the scale:
// a byte 200 becomes 200.0, a float stays as it is.
struct AsValue {
  template <typename S>
  float operator()(S v) const { return float(v); }
};
// Multiplies by the rounded constant 1/255 instead of dividing; the AVX2 path uses the same
// product, and changing one side alone could make the two differ in the last bits.
struct AsUnit {
  float operator()(uint8_t v) const { return float(v) * (1.0f / 255.0f); }
};

// M rows added onto out (or onto 0 for the first rows), in row order; the
// rows as separate pointers so the adds unroll and vectorise.
template <std::size_t M, bool Fresh, typename S, typename Conv>
[[gnu::always_inline]] inline void rows_onto(float* __restrict out, const S* src, std::size_t stride,
                                             const float* weights, std::size_t n, Conv conv) {
  // stride counts elements of S, not bytes. For rows beyond M the pointer falls back to src, so no
  // address past the given rows is formed. The __restrict promise means out must not overlap the
  // source.
  const S* __restrict r0 = src;
  const S* __restrict r1 = src + (M > 1 ? stride : 0);
  const S* __restrict r2 = src + (M > 2 ? 2 * stride : 0);
  const S* __restrict r3 = src + (M > 3 ? 3 * stride : 0);
  // Weights beyond M are not read, since the array may end there.
  const float w0 = weights[0], w1 = M > 1 ? weights[1] : 0.0f, w2 = M > 2 ? weights[2] : 0.0f,
              w3 = M > 3 ? weights[3] : 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    // A fresh pass ignores what out held, so the caller need not clear it; later passes carry on
    // from the stored sum.
    float a = Fresh ? 0.0f : out[i];
    // One add per row, in row order: float addition is not associative, so grouping the terms
    // would change low bits. Going on from out[i] keeps a sum split over several passes in the
    // same order as one long sum.
    a += w0 * conv(r0[i]);
    if constexpr (M > 1) a += w1 * conv(r1[i]);
    if constexpr (M > 2) a += w2 * conv(r2[i]);
    if constexpr (M > 3) a += w3 * conv(r3[i]);
    out[i] = a;
  }
}

// Turns the run-time row count into a template argument. m must be 1 to 4: a 0 would land in the
// default case and read four rows.
template <bool Fresh, typename S, typename Conv>
[[gnu::always_inline]] inline void few_rows_onto(float* out, const S* src, std::size_t stride, const float* weights,
                                                 std::size_t m, std::size_t n, Conv conv) {
  switch (m) {
    case 1: return rows_onto<1, Fresh>(out, src, stride, weights, n, conv);
    case 2: return rows_onto<2, Fresh>(out, src, stride, weights, n, conv);
    case 3: return rows_onto<3, Fresh>(out, src, stride, weights, n, conv);
    default: return rows_onto<4, Fresh>(out, src, stride, weights, n, conv);
  }
}

template <typename S, typename Conv>
[[gnu::always_inline]] inline void weighted_rows_of(float* out, const S* src, std::size_t stride,
                                                    const float* weights, std::size_t count, std::size_t n,
                                                    Conv conv) {
  // With no rows the output is all zeros; the fresh pass below reads at least one row, so it can't
  // serve this case.
  if (count == 0) {
    for (std::size_t i = 0; i < n; ++i) out[i] = 0.0f;
    return;
  }
  // The first pass takes up to four rows and overwrites, the rest add on. With count = 10 the
  // passes cover rows 0-3, 4-7 and 8-9; with count = 3, k equals count and the loop is skipped.
  std::size_t k = std::min<std::size_t>(count, 4);
  few_rows_onto<true>(out, src, stride, weights, k, n, conv);
  for (; k < count; k += 4)
    few_rows_onto<false>(out, src + k * stride, stride, weights + k, std::min<std::size_t>(count - k, 4), n, conv);
}

}  // namespace

namespace {

// The byte rows with AVX2 written out: the vectoriser widens bytes through
// 16 bits with a shuffle more per sample. The same adds in the same order.
template <std::size_t M, bool Fresh, bool Unit>
__attribute__((target("avx2"), always_inline)) inline void byte_rows_onto_avx2(float* __restrict out,
                                                                              const uint8_t* src, std::size_t stride,
                                                                              const float* weights, std::size_t n) {
  const uint8_t* r[4] = {src, src + (M > 1 ? stride : 0), src + (M > 2 ? 2 * stride : 0),
                         src + (M > 3 ? 3 * stride : 0)};
  __m256 w[4];
  for (std::size_t j = 0; j < 4; ++j) w[j] = _mm256_set1_ps(j < M ? weights[j] : 0.0f);
  const __m256 unit = _mm256_set1_ps(1.0f / 255.0f);
  // A lambda is a function of its own, so it repeats the avx2 target that its intrinsics need.
  const auto sample = [&](std::size_t j, std::size_t i) __attribute__((target("avx2"), always_inline)) {
    // Loads exactly eight bytes, so a block that ends at the row's last sample reads nothing
    // beyond it.
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r[j] + i));
    const __m256 v = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(b));
    return Unit ? _mm256_mul_ps(v, unit) : v;
  };
  std::size_t i = 0;
  // Written as i + 8 <= n because n - 8 would wrap for a row shorter than eight. With n = 19 the
  // blocks start at 0 and 8, and samples 16 to 18 go to the scalar loop.
  for (; i + 8 <= n; i += 8) {
    __m256 a = Fresh ? _mm256_setzero_ps() : _mm256_loadu_ps(out + i);
    a = _mm256_add_ps(a, _mm256_mul_ps(w[0], sample(0, i)));
    if constexpr (M > 1) a = _mm256_add_ps(a, _mm256_mul_ps(w[1], sample(1, i)));
    if constexpr (M > 2) a = _mm256_add_ps(a, _mm256_mul_ps(w[2], sample(2, i)));
    if constexpr (M > 3) a = _mm256_add_ps(a, _mm256_mul_ps(w[3], sample(3, i)));
    _mm256_storeu_ps(out + i, a);
  }
  // Takes the rows in the same order as the blocks above, so a sample's sum doesn't depend on
  // which loop it falls in.
  for (; i < n; ++i) {
    float a = Fresh ? 0.0f : out[i];
    for (std::size_t j = 0; j < M; ++j) a += weights[j] * (Unit ? float(r[j][i]) * (1.0f / 255.0f) : float(r[j][i]));
    out[i] = a;
  }
}

// As few_rows_onto, m must be 1 to 4.
template <bool Fresh, bool Unit>
__attribute__((target("avx2"), always_inline)) inline void few_byte_rows_avx2(float* out, const uint8_t* src,
                                                                             std::size_t stride, const float* weights,
                                                                             std::size_t m, std::size_t n) {
  switch (m) {
    case 1: return byte_rows_onto_avx2<1, Fresh, Unit>(out, src, stride, weights, n);
    case 2: return byte_rows_onto_avx2<2, Fresh, Unit>(out, src, stride, weights, n);
    case 3: return byte_rows_onto_avx2<3, Fresh, Unit>(out, src, stride, weights, n);
    default: return byte_rows_onto_avx2<4, Fresh, Unit>(out, src, stride, weights, n);
  }
}

// The batching of weighted_rows_of again, under the avx2 target so that the always_inline helpers
// can be inlined here. It is not inlined by force itself, so baseline code may call it after
// checking the CPU.
template <bool Unit>
__attribute__((target("avx2"))) void byte_rows_avx2(float* out, const uint8_t* src, std::size_t stride,
                                                    const float* weights, std::size_t count, std::size_t n) {
  if (count == 0) {
    for (std::size_t i = 0; i < n; ++i) out[i] = 0.0f;
    return;
  }
  std::size_t k = std::min<std::size_t>(count, 4);
  few_byte_rows_avx2<true, Unit>(out, src, stride, weights, k, n);
  for (; k < count; k += 4)
    few_byte_rows_avx2<false, Unit>(out, src + k * stride, stride, weights + k, std::min<std::size_t>(count - k, 4), n);
}

}  // namespace

// The sum stays on the byte scale, 0..255 for weights that are positive and add up to 1. Nothing
// is clamped: negative weights can push a sum outside the range, and the store step deals with
// that.
void weighted_rows_u8(float* out, const uint8_t* src, std::size_t stride, const float* weights, std::size_t count,
                      std::size_t n) {
  if (system::cpu_has_avx2()) return byte_rows_avx2<false>(out, src, stride, weights, count, n);
  weighted_rows_of(out, src, stride, weights, count, n, AsValue{});
}

// The same sum with samples scaled to 0..1 first, for results that are to be stored as floats.
void weighted_rows_unit_u8(float* out, const uint8_t* src, std::size_t stride, const float* weights,
                           std::size_t count, std::size_t n) {
  if (system::cpu_has_avx2()) return byte_rows_avx2<true>(out, src, stride, weights, count, n);
  weighted_rows_of(out, src, stride, weights, count, n, AsUnit{});
}

// Here stride counts floats, and samples are used at the scale they come in.
ZV_ROW_LANES void weighted_rows_f32(float* out, const float* src, std::size_t stride, const float* weights,
                                    std::size_t count, std::size_t n) {
  weighted_rows_of(out, src, stride, weights, count, n, AsValue{});
}

// An 8 × 8 transpose in registers: out[s] lane j = r[j] lane s.
[[gnu::always_inline]] inline void transpose_8x8(const RowLanes8* r, RowLanes8* out) {
  // Three stages; shuffle indices 8 to 15 pick from the second operand. With rows a, b, c, d
  // first, t[0] is a0 b0 a1 b1 a4 b4 a5 b5, u[0] is a0 b0 c0 d0 a4 b4 c4 d4, and out[0] joins the
  // low half of u[0] with that of u[4]. A transpose undoes itself, so interleaving and storing
  // share it.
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
    out[s] = __builtin_shufflevector(u[s], u[s + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    out[s + 4] = __builtin_shufflevector(u[s], u[s + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

// Writes sample i of row j to lanes[i * 8 + j]: sample 5 of row 2 goes to index 42. All eight row
// pointers are read for n samples, and lanes must hold 8 * n floats.
ZV_ROW_LANES void interleave_rows(const float* const* rows, std::size_t n, float* lanes) {
  std::size_t i = 0;
  // Eight samples of each row at a time.
  for (; i + kRowLanes <= n; i += kRowLanes) {
    RowLanes8 r[kRowLanes], out[kRowLanes];
    for (std::size_t j = 0; j < kRowLanes; ++j) __builtin_memcpy(&r[j], rows[j] + i, sizeof r[j]);
    transpose_8x8(r, out);
    __builtin_memcpy(lanes + i * kRowLanes, out, sizeof out);
  }
  // The last n % 8 samples, in the same layout, so readers of lanes see no seam.
  for (; i < n; ++i)
    for (std::size_t j = 0; j < kRowLanes; ++j) lanes[i * kRowLanes + j] = rows[j][i];
}

// The inverse of interleave_rows, with a clamp to 0..1; all eight row pointers are written.
ZV_ROW_LANES void store_lanes_f32_01(const float* lanes, std::size_t n, float* const* rows) {
  const RowLanes8 zero = {}, one = zero + 1.0f;
  std::size_t i = 0;
  for (; i + kRowLanes <= n; i += kRowLanes) {
    RowLanes8 r[kRowLanes], out[kRowLanes];
    __builtin_memcpy(r, lanes + i * kRowLanes, sizeof r);
    transpose_8x8(r, out);
    for (std::size_t j = 0; j < kRowLanes; ++j) {
      const RowLanes8 v = out[j];
      // A NaN fails both comparisons and so passes through unchanged, unlike in the byte store,
      // where it becomes 0.
      const RowLanes8 low = v < zero ? zero : v;  // std::clamp's comparisons, in its order
      const RowLanes8 clamped = one < low ? one : low;
      __builtin_memcpy(rows[j] + i, &clamped, sizeof clamped);
    }
  }
  for (; i < n; ++i)
    for (std::size_t j = 0; j < kRowLanes; ++j) rows[j][i] = std::clamp(lanes[i * kRowLanes + j], 0.0f, 1.0f);
}

// Output pixel x sums count[x] source pixels from start[x] on, its weights beginning at x *
// stride; stride is thus the weight slots per output pixel and must be no less than count[x]. A
// count of 0 yields zeros.
template <uint32_t C>
[[gnu::always_inline]] inline void horizontal_lanes_of(const float* lanes, const uint32_t* start,
                                                       const uint32_t* count, const float* weights, uint32_t stride,
                                                       uint32_t nw, float* out) {
  for (uint32_t x = 0; x < nw; ++x) {
    RowLanes8 acc[C] = {};
    const float* wt = weights + std::size_t(x) * stride;
    for (uint32_t k = 0; k < count[x]; ++k) {
      // A pixel takes C * 8 floats, channel by channel. For C = 3, start 10, k = 1 and c = 2 the
      // load begins at 11 * 24 + 16 = 280. The cast to size_t keeps the product from wrapping at
      // 32 bits.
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

// Fixes the channel count at compile time. channels must be 1 to 4, as any other value is handled
// as four.
ZV_ROW_LANES void horizontal_lanes(const float* lanes, uint32_t channels, const uint32_t* start, const uint32_t* count,
                                   const float* weights, uint32_t stride, uint32_t nw, float* out) {
  switch (channels) {
    case 1: return horizontal_lanes_of<1>(lanes, start, count, weights, stride, nw, out);
    case 2: return horizontal_lanes_of<2>(lanes, start, count, weights, stride, nw, out);
    case 3: return horizontal_lanes_of<3>(lanes, start, count, weights, stride, nw, out);
    default: return horizontal_lanes_of<4>(lanes, start, count, weights, stride, nw, out);
  }
}

namespace {

// Eight samples of each row at a time: the rounding of round_clamped in
// lanes (NaN, like the scalar conversion, gives 0), then a byte transpose.
__attribute__((target("avx2"))) void store_lanes_u8_avx2(const float* lanes, std::size_t n, std::uint8_t* const* rows) {
  const __m256 zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f),
               top = _mm256_set1_ps(255.0f);
  // Truncates, then adds 1 if the dropped part is at least 0.5: 2.5 gives 3. Adding 0.5 before
  // truncating would turn 0.49999997 into 1, because that sum rounds up to 1.0. The value must
  // stay the first operand of max, which returns its second operand when either is NaN.
  const auto rounded = [&](const float* at) __attribute__((target("avx2"), always_inline)) {
    const __m256 v = _mm256_loadu_ps(at);
    const __m256 t = _mm256_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256 up = _mm256_and_ps(_mm256_cmp_ps(_mm256_sub_ps(v, t), half, _CMP_GE_OQ), one);
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_add_ps(t, up), zero), top));
  };
  // Within each 128-bit half, bytes of sample s (0..3) for row r (0..3) lie
  // at s × 4 + r; gathered by row, each row's four samples make a dword.
  const __m256i by_row = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                          13, 2, 6, 10, 14, 3, 7, 11, 15);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // s[k] holds sample i + k of all eight rows as 32-bit integers. They are already within
    // 0..255, so the saturating packs below lose nothing; the packs work inside each 128-bit half,
    // which is why rows 0-3 and 4-7 stay apart.
    __m256i s[8];
    for (std::size_t k = 0; k < 8; ++k) s[k] = rounded(lanes + (i + k) * kRowLanes);
    // Bytes of samples i..i+3 (low) and i+4..i+7 (high): rows 0-3 in the
    // low halves, rows 4-7 in the high halves.
    const __m256i lo = _mm256_packus_epi16(_mm256_packus_epi32(s[0], s[1]), _mm256_packus_epi32(s[2], s[3]));
    const __m256i hi = _mm256_packus_epi16(_mm256_packus_epi32(s[4], s[5]), _mm256_packus_epi32(s[6], s[7]));
    // Now each dword is one row's run of four samples: i to i+3 in a, i+4 to i+7 in b.
    // Interleaving the dwords of a and b puts a row's two runs side by side.
    const __m256i a = _mm256_shuffle_epi8(lo, by_row), b = _mm256_shuffle_epi8(hi, by_row);
    // Row r's eight bytes: qwords 0, 1 of `first` hold rows 0, 1 (halves:
    // 4, 5); of `second`, rows 2, 3 (6, 7).
    const __m256i first = _mm256_unpacklo_epi32(a, b), second = _mm256_unpackhi_epi32(a, b);
    const __m128i f0 = _mm256_castsi256_si128(first), f1 = _mm256_extracti128_si256(first, 1);
    const __m128i s0 = _mm256_castsi256_si128(second), s1 = _mm256_extracti128_si256(second, 1);
    // Each store writes eight bytes, the low half of its register; unpackhi brings the upper row
    // down first. f0 holds rows 0 and 1, s0 rows 2 and 3, f1 rows 4 and 5, s1 rows 6 and 7.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[0] + i), f0);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[1] + i), _mm_unpackhi_epi64(f0, f0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[2] + i), s0);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[3] + i), _mm_unpackhi_epi64(s0, s0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[4] + i), f1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[5] + i), _mm_unpackhi_epi64(f1, f1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[6] + i), s1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[7] + i), _mm_unpackhi_epi64(s1, s1));
  }
  for (; i < n; ++i)
    for (std::size_t j = 0; j < kRowLanes; ++j) rows[j][i] = std::uint8_t(round_clamped(lanes[i * kRowLanes + j], 255.0f));
}

}  // namespace

// Takes lanes on the byte scale, as weighted_rows_u8 leaves them, not 0..1. Without AVX2 the
// scalar loop does the whole width; with it, only the last n % 8 samples are rounded one by one.
void store_lanes_u8(const float* lanes, std::size_t n, std::uint8_t* const* rows) {
  if (system::cpu_has_avx2()) return store_lanes_u8_avx2(lanes, n, rows);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < kRowLanes; ++j) rows[j][i] = std::uint8_t(round_clamped(lanes[i * kRowLanes + j], 255.0f));
}

}  // namespace zv::image_utils::resample_rows

#undef ZV_ROW_LANES
