#include "portrait_retouching/masks/square_extremes.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/avx2_clones.hpp"
#include "common/parallel/parallel_prefault.hpp"
#include "common/parallel/parallel_rows.hpp"

namespace zv::mask_utils {

namespace {

// Windows of up to 17 samples are taken as they are: there the block and
// doubling rules' extra stores and the band's rows, which at a few
// thousand columns no longer stay in the second cache level, cost more
// than the extra comparisons.
constexpr size_t kDirectRadius = 8;
// Along a row the doubling's passes stay in the first cache level, so they
// pay from ten samples on.
constexpr size_t kDirectAcrossRadius = 4;

// f(std::integral_constant<size_t, r>{}) for a radius 1 ≤ r ≤ kMost, so
// the window's width is known when compiled.
template <typename F, size_t... Less>
bool with_radius(size_t r, F&& f, std::index_sequence<Less...>) {
  bool result = false;
  (void)((r == Less + 1 && (result = f(std::integral_constant<size_t, Less + 1>{}), true)) || ...);
  return result;
}
template <size_t kMost, typename F>
bool with_radius(size_t r, F&& f) {
  return with_radius(r, f, std::make_index_sequence<kMost>{});
}

// Rows a band covers at least: the rows it reads beyond itself are
// filtered across twice, once for each band they serve.
constexpr size_t kMinBandRows = 32;

using Lanes8 = float __attribute__((vector_size(32)));

// Through a reference, not returned: a vector returned by value changes the
// calling convention wherever AVX is not the baseline, which GCC warns of.
inline void load8(Lanes8& v, const float* p) { __builtin_memcpy(&v, p, sizeof v); }
inline void store8(float* p, const Lanes8& v) { __builtin_memcpy(p, &v, sizeof v); }

// The two extremes, in lanes through references for the reason above.
struct Min {
  static void keep(Lanes8& a, const Lanes8& b) { a = b < a ? b : a; }
  static float pick(float a, float b) { return b < a ? b : a; }
};
struct Max {
  static void keep(Lanes8& a, const Lanes8& b) { a = b > a ? b : a; }
  static float pick(float a, float b) { return b > a ? b : a; }
};

// dst[i] = Op(a[i], b[i]) for i < n. dst may be a, also when b lies ahead
// of a in the same buffer: each step reads before it writes.
template <typename Op>
ZV_AVX2_CLONES void extreme_of(const float* a, const float* b, size_t n, float* dst) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Lanes8 x, y;
    load8(x, a + i);
    load8(y, b + i);
    Op::keep(x, y);
    store8(dst + i, x);
  }
  for (; i < n; ++i) dst[i] = Op::pick(a[i], b[i]);
}

// The extreme of the Count vectors at at(0), at(1) …, in two chains so
// the steps do not all wait on each other.
template <typename Op, size_t Count, typename At>
inline void extreme_of_lanes(Lanes8& m, const At& at) {
  static_assert(Count >= 2);
  // Named loads, not an array: GCC takes an array of vectors through the
  // stack.
  Lanes8 a, b;
  load8(a, at(0));
  load8(b, at(1));
  for (size_t k = 2; k + 1 < Count; k += 2) {
    Lanes8 c, d;
    load8(c, at(k));
    load8(d, at(k + 1));
    Op::keep(a, c);
    Op::keep(b, d);
  }
  if constexpr (Count % 2 == 1) {
    Lanes8 c;
    load8(c, at(Count - 1));
    Op::keep(a, c);
  }
  Op::keep(a, b);
  m = a;
}

using Flags8 = int __attribute__((vector_size(32)));

// dst[i] = Op(src[i .. i + Span]) for i < n; src holds n + Span values.
// Whether they hold a NaN is told on the same read, so a row comes in from
// memory once.
template <typename Op, size_t Span>
ZV_AVX2_CLONES bool window_direct(const float* src, size_t n, float* dst) {
  size_t i = 0;
  Flags8 unordered = {};
  for (; i + 8 <= n; i += 8) {
    Lanes8 first, m;
    load8(first, src + i);
    unordered |= first != first;
    extreme_of_lanes<Op, Span + 1>(m, [&](size_t k) { return src + i + k; });
    store8(dst + i, m);
  }
  bool nan = false;
  for (size_t k = 0; k < 8; ++k) nan |= unordered[k] != 0;
  for (size_t k = i; k < n + Span; ++k) nan |= src[k] != src[k];
  for (; i < n; ++i) {
    float m = src[i];
    for (size_t d = 1; d <= Span; ++d) m = Op::pick(m, src[i + d]);
    dst[i] = m;
  }
  return nan;
}

// The same windows for an even span, wider ones by doubling through
// `scratch` (n + span values); whether the n + span values hold a NaN
// (wide windows look only when asked: the caller may know there is none).
template <typename Op, bool kLookForNan = true>
bool window_of(const float* src, size_t n, size_t span, float* dst, float* scratch) {
  if (span <= 2 * kDirectAcrossRadius) {
    return with_radius<kDirectAcrossRadius>(
        span / 2, [&](auto r) { return window_direct<Op, 2 * decltype(r)::value>(src, n, dst); });
  }
  const size_t samples = span + 1, total = n + span;
  if (kLookForNan && any_nan(src, total)) return true;
  size_t len = 1;
  const float* level = src;
  for (; 2 * len <= samples; len *= 2) {
    extreme_of<Op>(level, level + len, total - 2 * len + 1, scratch);
    level = scratch;
  }
  extreme_of<Op>(level, level + (samples - len), n, dst);
  return false;
}

// dst[i] = Op over the Count rows at i.
template <typename Op, size_t Count>
ZV_AVX2_CLONES void rows_of(const float* const* rows, size_t n, float* dst) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Lanes8 m;
    extreme_of_lanes<Op, Count>(m, [&](size_t k) { return rows[k] + i; });
    store8(dst + i, m);
  }
  for (; i < n; ++i) {
    float m = rows[0][i];
    for (size_t k = 1; k < Count; ++k) m = Op::pick(m, rows[k][i]);
    dst[i] = m;
  }
}

// Hands emit(t, row) the extreme of rows t .. t + span of `rows` (`cols`
// apart; count + span of them, span above 2 kDirectRadius) for t = 0 ..
// count - 1 in order; each row lies in scratch and lasts until the next
// call. `suffix` holds span × cols values, `prefix` and `line` cols each.
using EmitRow = std::function<void(size_t t, const float* row)>;
template <typename Op>
void windows_down(const float* rows, size_t cols, size_t count, size_t span, float* suffix, float* prefix,
                  float* line, const EmitRow& emit) {
  const auto row = [&](size_t i) { return rows + i * cols; };
  const size_t samples = span + 1;
  // Blocks of one window's length: a window starting at block + i is the
  // block's suffix from i and the next block's prefix up to i - 1.
  for (size_t block = 0; block < count; block += samples) {
    const auto suffix_row = [&](size_t i) -> const float* { return i == span ? row(block + span) : suffix + i * cols; };
    for (size_t i = span; i-- > 0;) extreme_of<Op>(suffix_row(i + 1), row(block + i), cols, suffix + i * cols);
    const size_t starts = std::min(samples, count - block);
    emit(block, suffix_row(0));
    const float* running = row(block + samples);
    for (size_t i = 1; i < starts; ++i) {
      if (i > 1) {
        extreme_of<Op>(running, row(block + samples + i - 1), cols, prefix);
        running = prefix;
      }
      extreme_of<Op>(suffix_row(i), running, cols, line);
      emit(block + i, line);
    }
  }
}

}  // namespace

bool any_nan(const float* p, size_t n) {
  size_t i = 0;
  bool nan = false;
#ifdef __SSE2__
  __m128 acc = _mm_setzero_ps();
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_loadu_ps(p + i);
    acc = _mm_or_ps(acc, _mm_cmpunord_ps(v, v));
  }
  nan = _mm_movemask_ps(acc) != 0;
#endif
  for (; i < n; ++i) nan |= p[i] != p[i];
  return nan;
}

namespace {

// One band's scratch: the filtered rows, the padded source line, the
// working rows of both rules and a row of the padding past the borders
// (a value that never wins).
struct BandScratch {
  size_t cols, r, band_rows, line_size;
  std::unique_ptr<float[]> across, line, doubling, suffix, prefix, result, pad;

  BandScratch(size_t cols_, size_t r_, size_t band_rows_, float pad_value)
      : cols(cols_),
        r(r_),
        band_rows(band_rows_),
        line_size(cols_ + 2 * r_ + 1),
        across(new float[(band_rows_ + 2 * r_) * cols_]),
        line(new float[line_size]),
        doubling(new float[line_size]),
        suffix(new float[2 * r_ * cols_]),
        prefix(new float[cols_]),
        result(new float[cols_]),
        pad(new float[cols_]) {
    std::fill(pad.get(), pad.get() + cols_, pad_value);
  }
};

// filtered[x] = min over the row's [lo, lo + 2r], lo = max(x, r) - r,
// positions past the row left out. Returns false on a NaN.
bool filter_across(const FloatMaskView& mask, size_t y, BandScratch& s, float* filtered) {
  const size_t cols = s.cols, r = s.r, span = 2 * r;
  const float* src = mask.data + std::ptrdiff_t(y) * mask.row_stride;
  if (mask.col_stride == 1 && cols > span) {
    // Read where it lies; only the last r windows are clipped.
    if (window_of<Min>(src, cols - span, span, filtered + r, s.doubling.get())) return false;
    for (size_t x = cols - r; x < cols; ++x) {
      float m = src[x - r];
      for (size_t k = x - r + 1; k < cols; ++k) m = src[k] < m ? src[k] : m;
      filtered[x] = m;
    }
  } else {
    float* line = s.line.get();
    for (size_t x = 0; x < cols; ++x) line[x] = src[std::ptrdiff_t(x) * mask.col_stride];
    std::fill(line + cols, line + s.line_size, INFINITY);
    if (cols <= r) {
      if (window_of<Min>(line, 1, span, filtered, s.doubling.get())) return false;
      std::fill(filtered + 1, filtered + cols, filtered[0]);
      return true;
    }
    if (window_of<Min>(line, cols - r, span, filtered + r, s.doubling.get())) return false;
  }
  std::fill(filtered, filtered + r, filtered[r]);
  return true;
}

// How the erosion meets the borders: on each axis the first r positions
// take position r's window, and past the end there is nothing (+inf).
// Window rows are the mask's rows.
struct ErosionRule {
  using Op = Min;
  static constexpr float kPad = INFINITY;
  // The first window row of output row y, and the rows before it that
  // share its window (rows 0 … r).
  static size_t start(size_t y, size_t r) { return y > r ? y - r : 0; }
  static size_t shared_rows(size_t r) { return r + 1; }
  static size_t shift(size_t) { return 0; }
  static bool across(const FloatMaskView& mask, size_t y, BandScratch& s, float* filtered) {
    return filter_across(mask, y, s, filtered);
  }
};

// The dilation's: values floored at 0 (a NaN becomes 0), then windows
// [x − r, x + r] with 0 beyond the borders, which equals cutting them
// there. Window row j is the mask's row j − r.
struct FlooredDilationRule {
  using Op = Max;
  static constexpr float kPad = 0.f;
  static size_t start(size_t y, size_t) { return y; }
  static size_t shared_rows(size_t) { return 0; }
  static size_t shift(size_t r) { return r; }
  static bool across(const FloatMaskView& mask, size_t y, BandScratch& s, float* filtered) {
    const size_t cols = s.cols, r = s.r;
    float* line = s.line.get();
    std::fill(line, line + r, 0.f);
    const float* src = mask.data + std::ptrdiff_t(y) * mask.row_stride;
    const auto floored = [](float v) { return v > 0.f ? v : 0.f; };
    if (mask.col_stride == 1) {
      for (size_t x = 0; x < cols; ++x) line[r + x] = floored(src[x]);
    } else {
      for (size_t x = 0; x < cols; ++x) line[r + x] = floored(src[std::ptrdiff_t(x) * mask.col_stride]);
    }
    std::fill(line + r + cols, line + cols + 2 * r, 0.f);
    (void)window_of<Max, false>(line, cols, 2 * r, filtered, s.doubling.get());
    return true;
  }
};

// The rule's across for window row j: the mask's row, or the padding.
template <typename Rule>
bool across_row(const FloatMaskView& mask, size_t j, BandScratch& s, float* filtered) {
  const size_t shift = Rule::shift(s.r);
  if (j < shift || j - shift >= mask.rows) {
    std::fill(filtered, filtered + s.cols, Rule::kPad);
    return true;
  }
  return Rule::across(mask, j - shift, s, filtered);
}

// Hands put(y, row) the output rows y0 .. y1 - 1 in order. Returns false
// on a NaN.
using PutRow = std::function<void(size_t y, const float* row)>;
template <typename Rule>
bool filter_band(const FloatMaskView& mask, size_t y0, size_t y1, BandScratch& s, const PutRow& put) {
  const size_t cols = s.cols, r = s.r;
  const size_t first = Rule::start(y0, r), end = Rule::start(y1 - 1, r) + 2 * r + 1;
  for (size_t j = first; j < end; ++j) {
    if (!across_row<Rule>(mask, j, s, s.across.get() + (j - first) * cols)) return false;
  }
  size_t y = y0;
  const auto down = [&](size_t from, size_t count, const EmitRow& emit) {
    windows_down<typename Rule::Op>(s.across.get() + (from - first) * cols, cols, count, 2 * r, s.suffix.get(),
                                    s.prefix.get(), s.result.get(), emit);
  };
  const size_t shared = Rule::shared_rows(r);
  if (y0 < shared) {
    const size_t shared_end = std::min(y1, shared);
    down(0, 1, [&](size_t, const float* row) {
      for (; y < shared_end; ++y) put(y, row);
    });
  }
  if (y < y1) down(Rule::start(y, r), y1 - y, [&](size_t t, const float* row) { put(y + t, row); });
  return true;
}

// The output rows y0 .. y1 - 1 at a radius R up to kDirectRadius, each
// handed to put(y) (which gives where the row goes) straight from the
// extreme down: the rows across lie in a ring of 2R + 1 that stays in the
// first cache level, each made once as the window reaches it, so a range
// reads only 2R rows beyond itself. Returns false on a NaN.
template <typename Rule, size_t R, typename Put>
bool rows_direct(const FloatMaskView& mask, size_t y0, size_t y1, BandScratch& s, Put&& put) {
  using Op = typename Rule::Op;
  constexpr size_t kRows = 2 * R + 1;
  // Window rows past the last one that holds a mask row are the padding.
  const size_t window_rows = mask.rows + Rule::shift(R);
  const auto slot = [&](size_t j) { return s.across.get() + (j % (kRows + 1)) * s.cols; };
  const auto row = [&](size_t j) -> const float* { return j < window_rows ? slot(j) : s.pad.get(); };
  size_t next = Rule::start(y0, R);
  const float* window[kRows];
  for (size_t y = y0; y < y1; ++y) {
    const size_t lo = Rule::start(y, R);
    // Two rows whose windows follow each other share all but one row of
    // each: their extreme is taken once.
    const bool pair = y + 1 < y1 && Rule::start(y + 1, R) == lo + 1;
    for (; next < std::min(lo + kRows + (pair ? 1 : 0), window_rows); ++next) {
      if (!across_row<Rule>(mask, next, s, slot(next))) return false;
    }
    for (size_t k = 0; k < kRows; ++k) window[k] = row(lo + k);
    if (!pair) {
      rows_of<Op, kRows>(window, s.cols, put(y));
      continue;
    }
    float* shared = s.result.get();
    rows_of<Op, kRows - 1>(window + 1, s.cols, shared);
    extreme_of<Op>(shared, row(lo), s.cols, put(y));
    extreme_of<Op>(shared, row(lo + kRows), s.cols, put(y + 1));
    ++y;
  }
  return true;
}

// rows_direct at the radius s.r, known when compiled.
template <typename Rule, typename Put>
bool rows_direct(const FloatMaskView& mask, size_t y0, size_t y1, BandScratch& s, Put&& put) {
  return with_radius<kDirectRadius>(
      s.r, [&](auto r) { return rows_direct<Rule, decltype(r)::value>(mask, y0, y1, s, put); });
}

// Rows a task of filter_direct takes on `threads` threads: enough that the
// 2r rows each reads beyond itself cost little, and then as many tasks as
// whole rounds of the pool, so that no last round runs on a few threads
// while the others wait (twelve tasks on nine threads took two rounds).
size_t direct_rows_per_task(size_t rows, size_t r, size_t threads) {
  const size_t least = std::max<size_t>(64, 16 * r);
  size_t tasks = rows / least;
  if (threads > 1 && tasks >= threads) tasks -= tasks % threads;
  return tasks > 1 ? rows / tasks : least;
}

// Small windows on their own: ranges of rows side by side on the pool, each
// streaming through its own ring.
template <typename Rule>
std::optional<FloatMask> filter_direct(const FloatMaskView& mask, size_t r) {
  const size_t rows = mask.rows, cols = mask.cols;
  FloatMask out;
  out.rows = rows;
  out.cols = cols;
  const size_t per_task = direct_rows_per_task(rows, r, size_t(parallel_threads()));
  if (parallel_threads() <= 1 || rows < 2 * per_task) {
    // Each row is made where it goes as the plane grows: a zero fill of
    // the whole plane first would cost as much as the minima.
    out.values.reserve(rows * cols);
    advise_huge_pages(out.values.data(), rows * cols * sizeof(float));
    BandScratch scratch(cols, r, 2, Rule::kPad);
    const bool ok = rows_direct<Rule>(mask, 0, rows, scratch, [&](size_t y) {
      out.values.resize((y + 1) * cols);
      return out.row(y);
    });
    if (!ok) return std::nullopt;
    return out;
  }
  out.values = huge_page_vector<float>(rows * cols);
  std::atomic<bool> nan_seen{false};
  parallel_rows(rows, [&](size_t y0, size_t y1) {
    if (nan_seen) return;
    BandScratch scratch(cols, r, 2, Rule::kPad);
    if (!rows_direct<Rule>(mask, y0, y1, scratch, [&](size_t y) { return out.row(y); })) nan_seen = true;
  }, per_task);
  if (nan_seen) return std::nullopt;
  return out;
}

// Wider windows in bands of rows, the bands side by side on the pool.
template <typename Rule>
std::optional<FloatMask> filter_in_bands(const FloatMaskView& mask, size_t r) {
  if (r <= kDirectRadius) return filter_direct<Rule>(mask, r);
  const size_t rows = mask.rows, cols = mask.cols;
  // At least twice the rows it reads beyond itself.
  const size_t band_rows = std::max(kMinBandRows, 4 * r);
  const size_t bands = (rows + band_rows - 1) / band_rows;
  FloatMask out;
  out.rows = rows;
  out.cols = cols;
  if (parallel_threads() <= 1 || bands == 1) {
    // On one thread each row is appended as it is made: a zero fill of
    // the whole plane first would cost as much as the small windows' work.
    out.values.reserve(rows * cols);
    // Huge pages where granted: a fault each 4 KiB of the rows appended
    // cost as much as their minima.
    advise_huge_pages(out.values.data(), rows * cols * sizeof(float));
    BandScratch scratch(cols, r, band_rows, Rule::kPad);
    const PutRow append = [&](size_t, const float* row) { out.values.insert(out.values.end(), row, row + cols); };
    for (size_t y0 = 0; y0 < rows; y0 += band_rows) {
      if (!filter_band<Rule>(mask, y0, std::min(y0 + band_rows, rows), scratch, append)) return std::nullopt;
    }
    return out;
  }
  // Bands side by side write a plane whose pages were faulted in on the pool.
  out.values = huge_page_vector<float>(rows * cols);
  std::atomic<bool> nan_seen{false};
  parallel_rows(bands, [&](size_t b0, size_t b1) {
    BandScratch scratch(cols, r, band_rows, Rule::kPad);
    for (size_t band = b0; band < b1 && !nan_seen; ++band) {
      const size_t y0 = band * band_rows, y1 = std::min(y0 + band_rows, rows);
      const PutRow put = [&](size_t y, const float* row) { std::copy(row, row + cols, out.row(y)); };
      if (!filter_band<Rule>(mask, y0, y1, scratch, put)) nan_seen = true;
    }
  });
  if (nan_seen) return std::nullopt;
  return out;
}

}  // namespace

std::optional<FloatMask> erode_in_bands(const FloatMaskView& mask, size_t r) {
  return filter_in_bands<ErosionRule>(mask, r);
}

FloatMask dilate_in_bands(const FloatMaskView& mask, size_t r) {
  // The floor leaves no NaN to stop it.
  return std::move(*filter_in_bands<FlooredDilationRule>(mask, r));
}

}  // namespace zv::mask_utils
