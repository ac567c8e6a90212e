/*
 * Runs the inner loops of the mask filters on blocks of eight floats, with a scalar tail for the
 * remaining elements. The two row box means share one template body, which turns eight rows into
 * lanes, slides one vector of sums along them and turns the means back. The column functions
 * instead work across a row of running sums that the caller owns. That row carries the state from
 * call to call, so it must be primed first and the steps must come in row order.
 */
#include "portrait_retouching/masks/mask_lanes.hpp"

#include "common/avx2_clones.hpp"

namespace zv::mask_lanes {
namespace {

// Eight floats in one 32-byte vector. Loads and stores go through memcpy because the float
// pointers need not be 32-byte aligned.
typedef float Lanes8 __attribute__((vector_size(32)));

// v[i][j] ↔ v[j][i], in three rounds of two-register shuffles.
inline __attribute__((always_inline)) void transpose_lanes8(Lanes8* v) {
  // Round one interleaves neighbouring rows within each 128-bit half, round two joins the pairs
  // into fours, and round three exchanges halves. For element 0, t[0] starts v0[0], v1[0]; s[0]
  // starts v0[0]..v3[0]; and v[0] ends as v0[0]..v7[0]. The temporaries let the result overwrite
  // v.
  Lanes8 t[8], s[8];
  for (int k = 0; k < 8; k += 2) {
    t[k] = __builtin_shufflevector(v[k], v[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[k + 1] = __builtin_shufflevector(v[k], v[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int k = 0; k < 8; k += 4) {
    s[k] = __builtin_shufflevector(t[k], t[k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    s[k + 1] = __builtin_shufflevector(t[k], t[k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    s[k + 2] = __builtin_shufflevector(t[k + 1], t[k + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    s[k + 3] = __builtin_shufflevector(t[k + 1], t[k + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  for (int k = 0; k < 4; ++k) {
    v[k] = __builtin_shufflevector(s[k], s[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    v[k + 4] = __builtin_shufflevector(s[k], s[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

}  // namespace

ZV_AVX2_CLONES void max_of(float* o, const float* a, const float* b,
                           std::size_t n) {
  std::size_t i = 0;
  // Both blocks are loaded before the store, and the index only rises. With o equal to a and b
  // ahead of it, b is therefore read before its samples are replaced by maxima; a b lying behind a
  // would pick up results already written.
  for (; i + 8 <= n; i += 8) {
    Lanes8 x, y;
    __builtin_memcpy(&x, a + i, sizeof x);
    __builtin_memcpy(&y, b + i, sizeof y);
    x = x > y ? x : y;
    __builtin_memcpy(o + i, &x, sizeof x);
  }
  for (; i < n; ++i) o[i] = a[i] > b[i] ? a[i] : b[i];
}

namespace {

// box_mean_rows in either order of box_mean_lanes: eight rows interleaved
// into `lines` by 8 × 8 transposes, the means gathered eight samples at a
// time in `v` and sent back to the rows by one transpose.
template <bool kEnteringFirst>
inline __attribute__((always_inline)) void box_mean_rows_in_order(const float* const* in, std::size_t n,
                                                                  std::size_t r, float* lines, float* const* out) {
  if (n == 0) return;
  Lanes8 v[8];
  std::size_t x = 0;
  // Afterwards lines[x * 8 + k] holds sample x of row k, so one load fetches the same sample of
  // all eight rows.
  for (; x + 8 <= n; x += 8) {
    for (int k = 0; k < 8; ++k) __builtin_memcpy(&v[k], in[k] + x, sizeof v[k]);
    transpose_lanes8(v);
    __builtin_memcpy(lines + x * 8, v, sizeof v);
  }
  for (; x < n; ++x)
    for (int k = 0; k < 8; ++k) lines[x * 8 + k] = in[k][x];
  // Expects i to run 0, 1, 2 … without gaps: eight means collect in v, and the eighth triggers the
  // transpose that writes samples i − 7..i of every row. An incomplete last group stays in v for
  // the loop at the end.
  const auto put = [&](std::size_t i, const Lanes8& mean) {
    v[i % 8] = mean;
    if (i % 8 == 7) {
      transpose_lanes8(v);
      for (int k = 0; k < 8; ++k) __builtin_memcpy(out[k] + (i - 7), &v[k], sizeof v[k]);
    }
  };
  Lanes8 sum = {0, 0, 0, 0, 0, 0, 0, 0}, e;
  if (kEnteringFirst) {
    for (std::size_t i = 0; i <= r && i < n; ++i) {
      __builtin_memcpy(&e, lines + i * 8, sizeof e);
      sum = sum + e;
    }
    for (std::size_t i = 0; i < n; ++i) {
      // Samples to the left, plus the clipped right end, minus i, plus one for the centre. For n =
      // 5, r = 2, i = 4 this is 2 + 4 − 4 + 1 = 3, the samples 2, 3 and 4.
      const std::size_t count = (i < r ? i : r) + (i + r < n - 1 ? i + r : n - 1) - i + 1;
      put(i, sum / float(count));
      // Prepares the sum for i + 1. Adding before subtracting is part of the contract: float
      // rounding depends on the order, so swapping the two can change the last bits of later
      // means.
      if (i + r + 1 < n) {
        __builtin_memcpy(&e, lines + (i + r + 1) * 8, sizeof e);
        sum = sum + e;
      }
      if (i >= r) {
        __builtin_memcpy(&e, lines + (i - r) * 8, sizeof e);
        sum = sum - e;
      }
    }
  } else {
    // The sum starts one sample short of the first window, because sample r enters at the top of
    // the first pass below. If r ≥ n, the whole row is summed here, nothing enters or leaves
    // later, and count stays n.
    std::size_t count = 0;
    for (std::size_t i = 0; i < r && i < n; ++i, ++count) {
      __builtin_memcpy(&e, lines + i * 8, sizeof e);
      sum = sum + e;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (i + r < n) {
        __builtin_memcpy(&e, lines + (i + r) * 8, sizeof e);
        sum = sum + e;
        ++count;
      }
      put(i, sum / float(count));
      // Sample i − r belongs to the window just averaged but not to the next one, so it goes only
      // after put.
      if (i >= r) {
        __builtin_memcpy(&e, lines + (i - r) * 8, sizeof e);
        sum = sum - e;
        --count;
      }
    }
  }
  // These n % 8 means were never transposed, so v is still indexed by sample first and row second.
  // For n = 11, samples 8, 9 and 10 sit in v[0], v[1] and v[2].
  for (std::size_t i = n - n % 8; i < n; ++i)
    for (int k = 0; k < 8; ++k) out[k][i] = v[i % 8][k];
}

}  // namespace

ZV_AVX2_CLONES void box_mean_rows(const float* const* in, std::size_t n,
                                  std::size_t r, float* lines,
                                  float* const* out) {
  box_mean_rows_in_order<false>(in, n, r, lines, out);
}

ZV_AVX2_CLONES void box_mean_rows_entering_first(const float* const* in,
                                                 std::size_t n, std::size_t r,
                                                 float* lines,
                                                 float* const* out) {
  box_mean_rows_in_order<true>(in, n, r, lines, out);
}

ZV_AVX2_CLONES void weighted_sum(float* o, const float* const* src,
                                 const float* w, std::size_t taps,
                                 std::size_t n) {
  // Four registers of outputs stay put while every tap passes over them.
  std::size_t i = 0;
  // A row of 45 takes one block of 32, one of 8 and five single elements. All three paths add the
  // taps in the same order from 0, so an element's value does not depend on which path it falls
  // in. With no taps the output is zeros.
  for (; i + 32 <= n; i += 32) {
    Lanes8 a0 = {0, 0, 0, 0, 0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0, s0, s1, s2, s3;
    for (std::size_t j = 0; j < taps; ++j) {
      const float* p = src[j] + i;
      const float wj = w[j];
      const Lanes8 wv = {wj, wj, wj, wj, wj, wj, wj, wj};
      __builtin_memcpy(&s0, p, sizeof s0);
      __builtin_memcpy(&s1, p + 8, sizeof s1);
      __builtin_memcpy(&s2, p + 16, sizeof s2);
      __builtin_memcpy(&s3, p + 24, sizeof s3);
      a0 = a0 + wv * s0;
      a1 = a1 + wv * s1;
      a2 = a2 + wv * s2;
      a3 = a3 + wv * s3;
    }
    __builtin_memcpy(o + i, &a0, sizeof a0);
    __builtin_memcpy(o + i + 8, &a1, sizeof a1);
    __builtin_memcpy(o + i + 16, &a2, sizeof a2);
    __builtin_memcpy(o + i + 24, &a3, sizeof a3);
  }
  for (; i + 8 <= n; i += 8) {
    Lanes8 a = {0, 0, 0, 0, 0, 0, 0, 0}, s;
    for (std::size_t j = 0; j < taps; ++j) {
      const float wj = w[j];
      const Lanes8 wv = {wj, wj, wj, wj, wj, wj, wj, wj};
      __builtin_memcpy(&s, src[j] + i, sizeof s);
      a = a + wv * s;
    }
    __builtin_memcpy(o + i, &a, sizeof a);
  }
  for (; i < n; ++i) {
    float a = 0.0f;
    for (std::size_t j = 0; j < taps; ++j) a += w[j] * src[j][i];
    o[i] = a;
  }
}

ZV_AVX2_CLONES void box_column_steps(float* sum, const float* const* enter,
                                     const float* const* leave,
                                     float* const* out, const float* d,
                                     std::size_t steps, std::size_t n) {
  std::size_t i = 0;
  // Columns are the outer loop and steps the inner one, so 32 sums are loaded once, pass through
  // all steps and are stored once. For one element with sum 10, enter 2, d 4 and leave 1, out
  // becomes 3 and the sum carried on is 11.
  for (; i + 32 <= n; i += 32) {
    Lanes8 s[4], a;
    __builtin_memcpy(s, sum + i, sizeof s);
    for (std::size_t t = 0; t < steps; ++t) {
      // A null row skips the addition, as when a window is cut at the mask's edge; d[t] must then
      // already be the matching smaller count.
      if (enter[t] != nullptr)
        for (int k = 0; k < 4; ++k) {
          __builtin_memcpy(&a, enter[t] + i + 8 * k, sizeof a);
          s[k] = s[k] + a;
        }
      const float dt = d[t];
      const Lanes8 dv = {dt, dt, dt, dt, dt, dt, dt, dt};
      for (int k = 0; k < 4; ++k) {
        a = s[k] / dv;
        __builtin_memcpy(out[t] + i + 8 * k, &a, sizeof a);
      }
      if (leave[t] != nullptr)
        for (int k = 0; k < 4; ++k) {
          __builtin_memcpy(&a, leave[t] + i + 8 * k, sizeof a);
          s[k] = s[k] - a;
        }
    }
    __builtin_memcpy(sum + i, s, sizeof s);
  }
  for (; i < n; ++i) {
    float s = sum[i];
    for (std::size_t t = 0; t < steps; ++t) {
      if (enter[t] != nullptr) s += enter[t][i];
      out[t][i] = s / d[t];
      if (leave[t] != nullptr) s -= leave[t][i];
    }
    sum[i] = s;
  }
}

// Unlike box_column_steps, this divides before adding the entering row, so sum must already cover
// the current window. With o = 5, sum = 12, d = 3, enter 4 and leave 2, keep gets 5, o becomes 4
// and sum becomes 14.
ZV_AVX2_CLONES void column_mean_step_in_place(float* o, float* keep, float* sum,
                                              const float* enter,
                                              const float* leave, float d,
                                              std::size_t n) {
  const Lanes8 dv = {d, d, d, d, d, d, d, d};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Lanes8 x, s, a;
    __builtin_memcpy(&x, o + i, sizeof x);
    // Saved before o is overwritten, since the original samples would otherwise be lost to a later
    // step that has to subtract this row.
    __builtin_memcpy(keep + i, &x, sizeof x);
    __builtin_memcpy(&s, sum + i, sizeof s);
    x = s / dv;
    __builtin_memcpy(o + i, &x, sizeof x);
    if (enter != nullptr) {
      __builtin_memcpy(&a, enter + i, sizeof a);
      s = s + a;
    }
    if (leave != nullptr) {
      __builtin_memcpy(&a, leave + i, sizeof a);
      s = s - a;
    }
    __builtin_memcpy(sum + i, &s, sizeof s);
  }
  for (; i < n; ++i) {
    keep[i] = o[i];
    o[i] = sum[i] / d;
    if (enter != nullptr) sum[i] += enter[i];
    if (leave != nullptr) sum[i] -= leave[i];
  }
}

ZV_AVX2_CLONES void add_lines(float* sum, const float* a, std::size_t n) {
  std::size_t i = 0;
  // The row is added onto what sum already holds, so sum must be initialised before the first
  // call.
  for (; i + 8 <= n; i += 8) {
    Lanes8 x, y;
    __builtin_memcpy(&x, sum + i, sizeof x);
    __builtin_memcpy(&y, a + i, sizeof y);
    x = x + y;
    __builtin_memcpy(sum + i, &x, sizeof x);
  }
  for (; i < n; ++i) sum[i] += a[i];
}

}  // namespace zv::mask_lanes
