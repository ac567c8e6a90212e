#include "face_restoration/erosion_bands.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/avx2_clones.hpp"
#include "common/parallel/parallel_prefault.hpp"
#include "common/parallel/parallel_rows.hpp"

namespace zv::face_restoration {

namespace {

// Windows of up to nine samples are taken as they are: there the block and
// doubling rules' extra stores cost more than they save.
constexpr size_t kDirectRadius = 4;
// Rows a band covers at least: the rows it reads beyond itself are
// filtered across twice, once for each band they serve.
constexpr size_t kMinBandRows = 32;

using Lanes8 = float __attribute__((vector_size(32)));

// Through a reference, not returned: a vector returned by value changes the
// calling convention wherever AVX is not the baseline, which GCC warns of.
inline void load8(Lanes8& v, const float* p) { __builtin_memcpy(&v, p, sizeof v); }
inline void store8(float* p, const Lanes8& v) { __builtin_memcpy(p, &v, sizeof v); }

// dst[i] = min(a[i], b[i]) for i < n. dst may be a, also when b lies ahead
// of a in the same buffer: each step reads before it writes.
ZV_AVX2_CLONES void min_of(const float* a, const float* b, size_t n, float* dst) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Lanes8 x, y;
    load8(x, a + i);
    load8(y, b + i);
    x = y < x ? y : x;
    store8(dst + i, x);
  }
  for (; i < n; ++i) dst[i] = b[i] < a[i] ? b[i] : a[i];
}

// a = min(a, b), through references for the reason above.
inline void keep_min(Lanes8& a, const Lanes8& b) { a = b < a ? b : a; }

// The minimum of the Count vectors at at(0), at(1) …, in two chains so
// the steps do not all wait on each other.
template <size_t Count, typename At>
inline void min_of_lanes(Lanes8& m, const At& at) {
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
    keep_min(a, c);
    keep_min(b, d);
  }
  if constexpr (Count % 2 == 1) {
    Lanes8 c;
    load8(c, at(Count - 1));
    keep_min(a, c);
  }
  keep_min(a, b);
  m = a;
}

using Flags8 = int __attribute__((vector_size(32)));

// dst[i] = min(src[i .. i + Span]) for i < n; src holds n + Span values.
// Whether they hold a NaN is told on the same read, so a row comes in from
// memory once.
template <size_t Span>
ZV_AVX2_CLONES bool window_min_direct(const float* src, size_t n, float* dst) {
  size_t i = 0;
  Flags8 unordered = {};
  for (; i + 8 <= n; i += 8) {
    Lanes8 first, m;
    load8(first, src + i);
    unordered |= first != first;
    min_of_lanes<Span + 1>(m, [&](size_t k) { return src + i + k; });
    store8(dst + i, m);
  }
  bool nan = false;
  for (size_t k = 0; k < 8; ++k) nan |= unordered[k] != 0;
  for (size_t k = i; k < n + Span; ++k) nan |= src[k] != src[k];
  for (; i < n; ++i) {
    float m = src[i];
    for (size_t d = 1; d <= Span; ++d) m = src[i + d] < m ? src[i + d] : m;
    dst[i] = m;
  }
  return nan;
}

// The same windows for an even span, wider ones by doubling through
// `scratch` (n + span values); whether the n + span values hold a NaN.
bool window_min(const float* src, size_t n, size_t span, float* dst, float* scratch) {
  static_assert(kDirectRadius == 4);
  switch (span) {
    case 2: return window_min_direct<2>(src, n, dst);
    case 4: return window_min_direct<4>(src, n, dst);
    case 6: return window_min_direct<6>(src, n, dst);
    case 8: return window_min_direct<8>(src, n, dst);
    default: break;
  }
  const size_t samples = span + 1, total = n + span;
  if (any_nan(src, total)) return true;
  size_t len = 1;
  const float* level = src;
  for (; 2 * len <= samples; len *= 2) {
    min_of(level, level + len, total - 2 * len + 1, scratch);
    level = scratch;
  }
  min_of(level, level + (samples - len), n, dst);
  return false;
}

// dst[i] = min over the Count rows at i.
template <size_t Count>
ZV_AVX2_CLONES void rows_min(const float* const* rows, size_t n, float* dst) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Lanes8 m;
    min_of_lanes<Count>(m, [&](size_t k) { return rows[k] + i; });
    store8(dst + i, m);
  }
  for (; i < n; ++i) {
    float m = rows[0][i];
    for (size_t k = 1; k < Count; ++k) m = rows[k][i] < m ? rows[k][i] : m;
    dst[i] = m;
  }
}

// Hands emit(t, row) the minimum of rows t .. t + span of `rows` (`cols`
// apart; count + span of them, span above 2 kDirectRadius) for t = 0 ..
// count - 1 in order; each row lies in scratch and lasts until the next
// call. `suffix` holds span × cols values, `prefix` and `line` cols each.
using EmitRow = std::function<void(size_t t, const float* row)>;
void windows_down(const float* rows, size_t cols, size_t count, size_t span, float* suffix, float* prefix,
                  float* line, const EmitRow& emit) {
  const auto row = [&](size_t i) { return rows + i * cols; };
  const size_t samples = span + 1;
  // Blocks of one window's length: a window starting at block + i is the
  // block's suffix from i and the next block's prefix up to i - 1.
  for (size_t block = 0; block < count; block += samples) {
    const auto suffix_row = [&](size_t i) -> const float* { return i == span ? row(block + span) : suffix + i * cols; };
    for (size_t i = span; i-- > 0;) min_of(suffix_row(i + 1), row(block + i), cols, suffix + i * cols);
    const size_t starts = std::min(samples, count - block);
    emit(block, suffix_row(0));
    const float* running = row(block + samples);
    for (size_t i = 1; i < starts; ++i) {
      if (i > 1) {
        min_of(running, row(block + samples + i - 1), cols, prefix);
        running = prefix;
      }
      min_of(suffix_row(i), running, cols, line);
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

// One band's scratch: the filtered rows (padded with +inf, which never
// wins, past the mask's last row), the padded source line and the working
// rows of both rules.
struct BandScratch {
  size_t cols, r, band_rows, line_size;
  std::unique_ptr<float[]> across, line, doubling, suffix, prefix, result, infinite;

  BandScratch(size_t cols_, size_t r_, size_t band_rows_)
      : cols(cols_),
        r(r_),
        band_rows(band_rows_),
        line_size(std::max(cols_ + r_, 2 * r_ + 1)),
        across(new float[(band_rows_ + 2 * r_) * cols_]),
        line(new float[line_size]),
        doubling(new float[line_size]),
        suffix(new float[2 * r_ * cols_]),
        prefix(new float[cols_]),
        result(new float[cols_]),
        infinite(new float[cols_]) {
    std::fill(infinite.get(), infinite.get() + cols_, INFINITY);
  }
};

// filtered[x] = min over the row's [lo, lo + 2r], lo = max(x, r) - r,
// positions past the row left out. Returns false on a NaN.
bool filter_across(const FloatMaskView& mask, size_t y, BandScratch& s, float* filtered) {
  const size_t cols = s.cols, r = s.r, span = 2 * r;
  const float* src = mask.data + std::ptrdiff_t(y) * mask.row_stride;
  if (mask.col_stride == 1 && cols > span) {
    // Read where it lies; only the last r windows are clipped.
    if (window_min(src, cols - span, span, filtered + r, s.doubling.get())) return false;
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
      if (window_min(line, 1, span, filtered, s.doubling.get())) return false;
      std::fill(filtered + 1, filtered + cols, filtered[0]);
      return true;
    }
    if (window_min(line, cols - r, span, filtered + r, s.doubling.get())) return false;
  }
  std::fill(filtered, filtered + r, filtered[r]);
  return true;
}

// Hands put(y, row) the output rows y0 .. y1 - 1 in order. Returns false
// on a NaN.
using PutRow = std::function<void(size_t y, const float* row)>;
bool erode_band(const FloatMaskView& mask, size_t y0, size_t y1, BandScratch& s, const PutRow& put) {
  const size_t rows = mask.rows, cols = s.cols, r = s.r;
  // Window starts: 0 for rows up to r, y - r after them.
  const size_t first = y0 - std::min(y0, r), end = std::max(y1 + r, 2 * r + 1);
  for (size_t y = first; y < end; ++y) {
    float* filtered = s.across.get() + (y - first) * cols;
    if (y >= rows) {
      std::fill(filtered, filtered + cols, INFINITY);
    } else if (!filter_across(mask, y, s, filtered)) {
      return false;
    }
  }
  size_t y = y0;
  const auto down = [&](size_t from, size_t count, const EmitRow& emit) {
    windows_down(s.across.get() + (from - first) * cols, cols, count, 2 * r, s.suffix.get(), s.prefix.get(),
                 s.result.get(), emit);
  };
  if (y0 <= r) {
    const size_t shared_end = std::min(y1, r + 1);
    down(0, 1, [&](size_t, const float* row) {
      for (; y < shared_end; ++y) put(y, row);
    });
  }
  if (y < y1) down(y - r, y1 - y, [&](size_t t, const float* row) { put(y + t, row); });
  return true;
}

// The output rows y0 .. y1 - 1 at a radius R up to kDirectRadius, each
// handed to put(y) (which gives where the row goes) straight from the
// minimum down: the rows across lie in a ring of 2R + 1 that stays in the
// first cache level, each made once as the window reaches it, so a range
// reads only 2R rows beyond itself. Returns false on a NaN.
template <size_t R, typename Put>
bool erode_rows_direct(const FloatMaskView& mask, size_t y0, size_t y1, BandScratch& s, Put&& put) {
  constexpr size_t kRows = 2 * R + 1;
  const size_t rows = mask.rows, cols = s.cols;
  // Window starts: 0 for rows up to R, y - R after them.
  const auto start = [](size_t y) { return y > R ? y - R : 0; };
  const auto slot = [&](size_t j) { return s.across.get() + (j % kRows) * cols; };
  size_t next = start(y0);
  const float* window[kRows];
  for (size_t y = y0; y < y1; ++y) {
    const size_t lo = start(y);
    for (; next < std::min(lo + kRows, rows); ++next) {
      if (!filter_across(mask, next, s, slot(next))) return false;
    }
    for (size_t k = 0; k < kRows; ++k) window[k] = lo + k < rows ? slot(lo + k) : s.infinite.get();
    rows_min<kRows>(window, cols, put(y));
  }
  return true;
}

// erode_rows_direct at the radius s.r, known when compiled.
template <typename Put>
bool erode_rows_direct(const FloatMaskView& mask, size_t y0, size_t y1, BandScratch& s, Put&& put) {
  static_assert(kDirectRadius == 4);
  switch (s.r) {
    case 1: return erode_rows_direct<1>(mask, y0, y1, s, put);
    case 2: return erode_rows_direct<2>(mask, y0, y1, s, put);
    case 3: return erode_rows_direct<3>(mask, y0, y1, s, put);
    default: return erode_rows_direct<4>(mask, y0, y1, s, put);
  }
}

// Small windows on their own: ranges of rows side by side on the pool, each
// streaming through its own ring.
std::optional<FloatMask> erode_direct(const FloatMaskView& mask, size_t r) {
  const size_t rows = mask.rows, cols = mask.cols;
  FloatMask out;
  out.rows = rows;
  out.cols = cols;
  // Enough rows per task that the 2r rows each reads beyond itself cost
  // little.
  const size_t per_task = std::max<size_t>(64, 16 * r);
  if (parallel_threads() <= 1 || rows < 2 * per_task) {
    // Each row is made where it goes as the plane grows: a zero fill of
    // the whole plane first would cost as much as the minima.
    out.values.reserve(rows * cols);
    advise_huge_pages(out.values.data(), rows * cols * sizeof(float));
    BandScratch scratch(cols, r, 1);
    const bool ok = erode_rows_direct(mask, 0, rows, scratch, [&](size_t y) {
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
    BandScratch scratch(cols, r, 1);
    if (!erode_rows_direct(mask, y0, y1, scratch, [&](size_t y) { return out.row(y); })) nan_seen = true;
  }, per_task);
  if (nan_seen) return std::nullopt;
  return out;
}

}  // namespace

std::optional<FloatMask> erode_in_bands(const FloatMaskView& mask, size_t r) {
  if (r <= kDirectRadius) return erode_direct(mask, r);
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
    BandScratch scratch(cols, r, band_rows);
    const PutRow append = [&](size_t, const float* row) { out.values.insert(out.values.end(), row, row + cols); };
    for (size_t y0 = 0; y0 < rows; y0 += band_rows) {
      if (!erode_band(mask, y0, std::min(y0 + band_rows, rows), scratch, append)) return std::nullopt;
    }
    return out;
  }
  // Bands side by side write a plane whose pages were faulted in on the pool.
  out.values = huge_page_vector<float>(rows * cols);
  std::atomic<bool> nan_seen{false};
  parallel_rows(bands, [&](size_t b0, size_t b1) {
    BandScratch scratch(cols, r, band_rows);
    for (size_t band = b0; band < b1 && !nan_seen; ++band) {
      const size_t y0 = band * band_rows, y1 = std::min(y0 + band_rows, rows);
      const PutRow put = [&](size_t y, const float* row) { std::copy(row, row + cols, out.row(y)); };
      if (!erode_band(mask, y0, y1, scratch, put)) nan_seen = true;
    }
  });
  if (nan_seen) return std::nullopt;
  return out;
}

}  // namespace zv::face_restoration
