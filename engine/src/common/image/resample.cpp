#include "common/image/resample.hpp"

#include "common/image/resample_rows.hpp"
#include "common/parallel/parallel_rows.hpp"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <type_traits>
#include <vector>

namespace zv::image_utils {

namespace {

float sinc(float x) {
  if (x == 0.0f) return 1.0f;
  const float a = x * std::numbers::pi_v<float>;
  return std::sin(a) / a;
}

float cubic_bc(float b, float c, float x) {
  const float a = std::fabs(x);
  float k;
  if (a < 1.0f) {
    k = (12.0f - 9.0f * b - 6.0f * c) * a * a * a + (-18.0f + 12.0f * b + 6.0f * c) * a * a + (6.0f - 2.0f * b);
  } else if (a < 2.0f) {
    k = (-b - 6.0f * c) * a * a * a + (6.0f * b + 30.0f * c) * a * a + (-12.0f * b - 48.0f * c) * a +
        (8.0f * b + 24.0f * c);
  } else {
    k = 0.0f;
  }
  return k / 6.0f;
}

// Per destination index: first source index and normalised weights.
struct AxisWeights {
  std::vector<uint32_t> start;
  std::vector<uint32_t> count;
  std::vector<float> weights;  // `stride` per destination index
  uint32_t stride = 0;
};

AxisWeights axis_weights(uint32_t src, uint32_t dst, ResizeFilter filter) {
  AxisWeights aw;
  const float ratio = float(src) / float(dst);
  const float sratio = ratio < 1.0f ? 1.0f : ratio;
  const float support = filter_support(filter) * sratio;
  aw.stride = uint32_t(std::ceil(support)) * 2 + 2;
  aw.start.resize(dst);
  aw.count.resize(dst);
  aw.weights.assign(size_t(dst) * aw.stride, 0.0f);
  for (uint32_t i = 0; i < dst; ++i) {
    const float centre = (float(i) + 0.5f) * ratio;
    int64_t left = int64_t(std::floor(centre - support));
    left = std::clamp<int64_t>(left, 0, int64_t(src) - 1);
    int64_t right = int64_t(std::ceil(centre + support));
    right = std::clamp<int64_t>(right, left + 1, int64_t(src));
    if (right - left > int64_t(aw.stride)) right = left + aw.stride;
    const float c = centre - 0.5f;
    float* w = aw.weights.data() + size_t(i) * aw.stride;
    float sum = 0.0f;
    for (int64_t j = left; j < right; ++j) {
      const float v = filter_weight(filter, (float(j) - c) / sratio);
      w[j - left] = v;
      sum += v;
    }
    if (sum != 0.0f)
      for (int64_t j = 0; j < right - left; ++j) w[j] /= sum;
    aw.start[i] = uint32_t(left);
    aw.count[i] = uint32_t(right - left);
  }
  return aw;
}

template <typename T>
inline float load(const uint8_t* base, size_t index) {
  T v;
  std::memcpy(&v, base + index * sizeof(T), sizeof(T));
  return float(v);
}

template <typename T>
inline void store(uint8_t* base, size_t index, float v) {
  T out;
  if constexpr (std::is_same_v<T, float>) {
    out = std::clamp(v, 0.0f, 1.0f);
  } else {
    out = T(resample_rows::round_clamped(v, float(std::numeric_limits<T>::max())));
  }
  std::memcpy(base + index * sizeof(T), &out, sizeof(T));
}

template <typename T>
struct PlainLoad {
  float operator()(const uint8_t* base, size_t index) const { return load<T>(base, index); }
};

// A 16-bit sample read as its entry of a 65,536-entry table.
struct MappedU16Load {
  const float* table;
  float operator()(const uint8_t* base, size_t index) const {
    uint16_t v;
    std::memcpy(&v, base + index * sizeof v, sizeof v);
    return table[v];
  }
};

// Sample `index` of an RGB picture whose pixels hold four 16-bit samples.
struct MappedU16QuadLoad {
  const float* table;
  float operator()(const uint8_t* base, size_t index) const {
    const size_t pixel = index / 3;
    uint16_t v;
    std::memcpy(&v, base + (pixel * 4 + (index - pixel * 3)) * sizeof v, sizeof v);
    return table[v];
  }
  // Samples from .. from + n − 1 into `to`, a pixel at a time instead of a
  // division by three for each sample.
  void run(const uint8_t* base, size_t from, size_t n, float* to) const {
    const uint16_t* px = reinterpret_cast<const uint16_t*>(base) + from / 3 * 4;
    size_t i = 0;
    for (size_t c = from % 3; c != 0 && c < 3 && i < n; ++c, ++i) to[i] = table[px[c]];
    if (from % 3 != 0) px += 4;
    for (; i + 3 <= n; i += 3, px += 4) {
      to[i] = table[px[0]];
      to[i + 1] = table[px[1]];
      to[i + 2] = table[px[2]];
    }
    for (size_t c = 0; i < n; ++c, ++i) to[i] = table[px[c]];
  }
};

// Reads that run over a stretch of samples in one call.
template <typename Read>
concept ReadsRuns = requires(const Read r, const uint8_t* base, float* to) { r.run(base, size_t(0), size_t(0), to); };

struct UnitU8Load {
  float operator()(const uint8_t* base, size_t index) const { return float(base[index]) * (1.0f / 255.0f); }
};

// out[i] += weight × sample over one source row, for the sample kinds
// without a lane kernel.
template <typename Read>
void add_weighted_row(float* out, const uint8_t* src, size_t from, size_t n, float weight, Read read) {
  for (size_t i = 0; i < n; ++i) out[i] += weight * read(src, from + i);
}

template <typename Read>
constexpr bool has_row_sums = std::is_same_v<Read, PlainLoad<uint8_t>> || std::is_same_v<Read, UnitU8Load> ||
                              std::is_same_v<Read, PlainLoad<float>>;

// The whole vertical sum of `count` rows from sample `from` on, for the
// sample kinds of has_row_sums.
template <typename Read>
void weighted_rows(float* out, const uint8_t* src, size_t from, size_t stride, const float* weights, size_t count,
                   size_t n, Read) {
  if constexpr (std::is_same_v<Read, PlainLoad<uint8_t>>) {
    resample_rows::weighted_rows_u8(out, src + from, stride, weights, count, n);
  } else if constexpr (std::is_same_v<Read, UnitU8Load>) {
    resample_rows::weighted_rows_unit_u8(out, src + from, stride, weights, count, n);
  } else {
    resample_rows::weighted_rows_f32(out, reinterpret_cast<const float*>(src) + from, stride, weights, count, n);
  }
}

// One row of the horizontal pass with the channel count fixed, so the sums
// stay in registers: the same sums in the same order as the general loop.
// Output pixels x0 .. x1 − 1 go to the row `dst` from its start.
template <uint32_t C, typename T>
void horizontal_row(const float* in, const AxisWeights& hx, uint32_t x0, uint32_t x1, uint8_t* dst) {
  for (uint32_t x = x0; x < x1; ++x) {
    float acc[C] = {};
    const float* wt = hx.weights.data() + size_t(x) * hx.stride;
    for (uint32_t k = 0; k < hx.count[x]; ++k) {
      const float* px = in + (size_t(hx.start[x]) + k) * C;
      for (uint32_t c = 0; c < C; ++c) acc[c] += wt[k] * px[c];
    }
    for (uint32_t c = 0; c < C; ++c) store<T>(dst, size_t(x - x0) * C + c, acc[c]);
  }
}

// Which output pixels a resize makes and where its source rows lie: by
// default every pixel of the output, from rows packed back to back.
struct SampleWindow {
  size_t src_stride = 0;                    // samples per source row; 0: width × channels
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // output pixels made; x1 = 0: all of them
};

// The part [a, b) of one pass stretch [from, from + n) that holds samples of
// [s0, s1); s0 is a multiple of eight and b is one or the stretch's end, so
// every sample goes through the same vector or tail step as in a whole pass.
inline bool stretch_part(size_t from, size_t n, size_t s0, size_t s1, size_t& a, size_t& b) {
  a = std::max(from, s0);
  b = std::min(from + n, s1);
  return a < b;
}

using ResizedRowSink = std::function<void(uint32_t y, const float* row)>;

// Resizes run side by side (three analyses at once): on TBB itself, where
// each caller keeps its share of the pool.
template <typename Body>
void resample_in_parts(int begin, int end, int parts, const Body& body) {
  if (end <= begin) return;
  parallel_parts_side_by_side(size_t(end - begin), size_t(std::max(parts, 1)), [&](size_t a, size_t b) {
    body(cv::Range(begin + int(a), begin + int(b)));
  });
}

// Resamples `channels`-interleaved samples of type T, each read through
// `read` (the sample's value by default). With a `sink` (float output only)
// each finished row goes to it from a row of the thread's own instead of
// into `dst`, so no output picture is made.
//
// With a window only its output pixels are made, into `dst` as rows of its
// own width, each the value the whole resize gives it: rows still go in the
// groups of eight of the whole output, and only the source samples its
// columns reach are summed, in the same stretches.
template <typename T, typename Read = PlainLoad<T>>
void resize_samples(const uint8_t* src, uint32_t w, uint32_t h, uint32_t channels, uint8_t* dst, uint32_t nw,
                    uint32_t nh, ResizeFilter filter, Read read = {}, const ResizedRowSink* sink = nullptr,
                    const SampleWindow& window = {}) {
  if constexpr (!std::is_same_v<T, float>) sink = nullptr;
  const AxisWeights vy = axis_weights(h, nh, filter);
  const AxisWeights hx = axis_weights(w, nw, filter);
  const size_t row_len = size_t(w) * channels;
  const size_t src_stride = window.src_stride ? window.src_stride : row_len;
  const bool whole = window.x1 == 0;
  const uint32_t wx0 = whole ? 0 : window.x0, wx1 = whole ? nw : window.x1;
  const uint32_t wy0 = whole ? 0 : window.y0, wy1 = whole ? nh : window.y1;
  if (wx0 >= wx1 || wy0 >= wy1) return;
  const uint32_t win_w = wx1 - wx0;
  const size_t out_row_bytes = size_t(win_w) * channels * sizeof(T);
  // The source samples the window's columns reach, widened to whole groups
  // of eight.
  size_t s0 = 0, s1 = row_len;
  if (!whole) {
    uint32_t last = 0;
    for (uint32_t x = wx0; x < wx1; ++x) last = std::max(last, hx.start[x] + hx.count[x]);
    s0 = size_t(hx.start[wx0]) * channels / 8 * 8;
    s1 = std::min(row_len, (size_t(last) * channels + 7) / 8 * 8);
  }
  // Each destination row's vertical sums go straight into its horizontal
  // pass: no picture-sized buffer of them is ever made. Rows go in groups of
  // eight, whose horizontal sums run side by side in lanes; a group of
  // fewer goes row by row.
  // A stretch of the line at a time, so it stays in the first-level cache
  // over all of its source rows.
  constexpr size_t kStretch = 2048;
  const auto vertical = [&](int y, float* line) {
    const float* wt = vy.weights.data() + size_t(y) * vy.stride;
    size_t a = 0, b = 0;
    if constexpr (has_row_sums<Read>) {
      for (size_t from = 0; from < row_len; from += kStretch)
        if (stretch_part(from, std::min(kStretch, row_len - from), s0, s1, a, b))
          weighted_rows(line + a, src, size_t(vy.start[y]) * src_stride + a, src_stride, wt, vy.count[y], b - a,
                        read);
      return;
    }
    std::fill(line + s0, line + s1, 0.0f);
    for (size_t from = 0; from < row_len; from += kStretch) {
      if (!stretch_part(from, std::min(kStretch, row_len - from), s0, s1, a, b)) continue;
      for (uint32_t k = 0; k < vy.count[y]; ++k)
        add_weighted_row(line + a, src, (size_t(vy.start[y]) + k) * src_stride + a, b - a, wt[k], read);
    }
  };
  // Samples that have no lane kernel of their own (a 16-bit read, a table
  // look-up) are read once per group of rows into floats, not once per tap
  // of every output row they feed. The sums are the same, in the same order.
  constexpr bool kReadOnce = !has_row_sums<Read>;
  constexpr size_t kGroupStretch = 512;
  constexpr size_t kGroupSpanMax = 64;
  const auto vertical_group = [&](int y0, size_t rows, float* lines, float* read_rows) {
    uint32_t first = vy.start[y0], last = first;
    for (size_t j = 0; j < rows; ++j) {
      first = std::min(first, vy.start[y0 + j]);
      last = std::max(last, vy.start[y0 + j] + vy.count[y0 + j]);
    }
    const size_t span = last - first;
    if (!kReadOnce || span > kGroupSpanMax) {
      for (size_t j = 0; j < rows; ++j) vertical(y0 + int(j), lines + j * row_len);
      return;
    }
    for (size_t from = 0; from < row_len; from += kGroupStretch) {
      size_t a = 0, b = 0;
      if (!stretch_part(from, std::min(kGroupStretch, row_len - from), s0, s1, a, b)) continue;
      const size_t n = b - a;
      for (size_t r = 0; r < span; ++r) {
        const size_t base = (size_t(first) + r) * src_stride + a;
        float* to = read_rows + r * kGroupStretch;
        if constexpr (ReadsRuns<Read>) {
          read.run(src, base, n, to);
        } else {
          for (size_t i = 0; i < n; ++i) to[i] = read(src, base + i);
        }
      }
      for (size_t j = 0; j < rows; ++j) {
        const int y = y0 + int(j);
        const float* wt = vy.weights.data() + size_t(y) * vy.stride;
        resample_rows::weighted_rows_f32(lines + j * row_len + a,
                                         read_rows + (size_t(vy.start[y]) - first) * kGroupStretch, kGroupStretch, wt,
                                         vy.count[y], n);
      }
    }
  };
  // `out` is the row of output pixel wx0.
  const auto horizontal = [&](const float* line, float* acc, uint8_t* out) {
    if (channels == 3) return horizontal_row<3, T>(line, hx, wx0, wx1, out);
    if (channels == 4) return horizontal_row<4, T>(line, hx, wx0, wx1, out);
    for (uint32_t x = wx0; x < wx1; ++x) {
      std::fill(acc, acc + channels, 0.0f);
      const float* hw = hx.weights.data() + size_t(x) * hx.stride;
      for (uint32_t k = 0; k < hx.count[x]; ++k) {
        const float* px = line + (size_t(hx.start[x]) + k) * channels;
        for (uint32_t c = 0; c < channels; ++c) acc[c] += hw[k] * px[c];
      }
      const size_t base = size_t(x - wx0) * channels;
      for (uint32_t c = 0; c < channels; ++c) store<T>(out, base + c, acc[c]);
    }
  };
  const auto out_row = [&](uint32_t y) { return dst + size_t(y - wy0) * out_row_bytes; };
  const auto one_row = [&](int y, float* line, float* acc, float* own_row) {
    if (uint32_t(y) < wy0 || uint32_t(y) >= wy1) return;
    vertical(y, line);
    if (!sink) return horizontal(line, acc, out_row(uint32_t(y)));
    horizontal(line, acc, reinterpret_cast<uint8_t*>(own_row));
    (*sink)(uint32_t(y), own_row);
  };
  constexpr size_t kLanes = resample_rows::kRowLanes;
  const int first_group = int(wy0 / kLanes);
  const int groups = int((size_t(wy1) + kLanes - 1) / kLanes);
  const bool laned = channels <= 4;
  const int parts = std::min(groups - first_group, std::max(1, cv::getNumThreads()) * 4);
  resample_in_parts(
      first_group, groups, parts,
      [&](const cv::Range& r) {
        // Every sample is written before it is read: no zero fill.
        const auto lines = std::make_unique_for_overwrite<float[]>(row_len * kLanes);
        const auto lanes = std::make_unique_for_overwrite<float[]>(laned ? row_len * kLanes : 0);
        const auto sums = std::make_unique_for_overwrite<float[]>(laned ? size_t(nw) * channels * kLanes : 0);
        // With a sink, room for a group's eight rows.
        const auto own_row = std::make_unique_for_overwrite<float[]>(sink ? size_t(nw) * channels * kLanes : 0);
        const auto read_rows = std::make_unique_for_overwrite<float[]>(kReadOnce ? kGroupSpanMax * kGroupStretch : 0);
        std::vector<float> acc(channels);
        for (int g = r.start; g < r.end; ++g) {
          const int y0 = int(size_t(g) * kLanes);
          const int y1 = std::min(int(nh), y0 + int(kLanes));
          if (!laned || y1 - y0 < int(kLanes)) {
            for (int y = y0; y < y1; ++y) one_row(y, lines.get(), acc.data(), own_row.get());
            continue;
          }
          vertical_group(y0, kLanes, lines.get(), read_rows.get());
          const float* rows[kLanes];
          for (size_t j = 0; j < kLanes; ++j) rows[j] = lines.get() + j * row_len + s0;
          resample_rows::interleave_rows(rows, s1 - s0, lanes.get() + s0 * kLanes);
          resample_rows::horizontal_lanes(lanes.get(), channels, hx.start.data() + wx0, hx.count.data() + wx0,
                                          hx.weights.data() + size_t(wx0) * hx.stride, hx.stride, win_w,
                                          sums.get());
          const size_t out_len = size_t(win_w) * channels;
          if (sink) {
            float* own[kLanes];
            for (size_t j = 0; j < kLanes; ++j) own[j] = own_row.get() + j * out_len;
            resample_rows::store_lanes_f32_01(sums.get(), out_len, own);
            for (size_t j = 0; j < kLanes; ++j) (*sink)(uint32_t(y0) + uint32_t(j), own[j]);
            continue;
          }
          // The sums in the order they lie, each to its row; locals only, as
          // a byte store may alias whatever the loop would read again.
          const size_t j0 = size_t(std::max(y0, int(wy0)) - y0), j1 = size_t(std::min(y1, int(wy1)) - y0);
          uint8_t* row_out[kLanes];
          for (size_t j = j0; j < j1; ++j) row_out[j] = out_row(uint32_t(y0) + uint32_t(j));
          const float* lane = sums.get();
          if (j0 == 0 && j1 == kLanes) {
            if constexpr (std::is_same_v<T, uint8_t>) {
              resample_rows::store_lanes_u8(lane, out_len, row_out);
            } else {
              for (size_t i = 0; i < out_len; ++i, lane += kLanes)
                for (size_t j = 0; j < kLanes; ++j) store<T>(row_out[j], i, lane[j]);
            }
            continue;
          }
          for (size_t i = 0; i < out_len; ++i, lane += kLanes)
            for (size_t j = j0; j < j1; ++j) store<T>(row_out[j], i, lane[j]);
        }
      });
}

}  // namespace

float filter_support(ResizeFilter filter) {
  switch (filter) {
    case ResizeFilter::Nearest: return 0.5f;
    case ResizeFilter::Triangle: return 1.0f;
    case ResizeFilter::CatmullRom: return 2.0f;
    case ResizeFilter::Gaussian: return 3.0f;
    case ResizeFilter::Lanczos3: return 3.0f;
  }
  return 1.0f;
}

float filter_weight(ResizeFilter filter, float x) {
  switch (filter) {
    case ResizeFilter::Nearest: return (x >= -0.5f && x < 0.5f) ? 1.0f : 0.0f;
    case ResizeFilter::Triangle: return std::max(0.0f, 1.0f - std::fabs(x));
    case ResizeFilter::CatmullRom: return cubic_bc(0.0f, 0.5f, x);
    case ResizeFilter::Gaussian: {
      const float sigma = 0.5f;
      return std::exp(-(x * x) / (2.0f * sigma * sigma)) / (std::sqrt(2.0f * std::numbers::pi_v<float>) * sigma);
    }
    case ResizeFilter::Lanczos3: return std::fabs(x) < 3.0f ? sinc(x) * sinc(x / 3.0f) : 0.0f;
  }
  return 0.0f;
}

DecodedImage resize(const DecodedImage& image, uint32_t width, uint32_t height, ResizeFilter filter) {
  DecodedImage out;
  out.width = std::max(width, 1u);
  out.height = std::max(height, 1u);
  out.layout = image.layout;
  out.bytes.assign(size_t(out.width) * out.height * image.bytes_per_pixel(), 0);
  if (image.width == 0 || image.height == 0) return out;
  const uint32_t c = uint32_t(image.channels());
  switch (layout_bytes_per_sample(image.layout)) {
    case 1:
      resize_samples<uint8_t>(image.bytes.data(), image.width, image.height, c, out.bytes.data(), out.width,
                              out.height, filter);
      break;
    case 2:
      resize_samples<uint16_t>(image.bytes.data(), image.width, image.height, c, out.bytes.data(), out.width,
                               out.height, filter);
      break;
    default:
      resize_samples<float>(image.bytes.data(), image.width, image.height, c, out.bytes.data(), out.width,
                            out.height, filter);
      break;
  }
  return out;
}

Rgb8Image resize(const Rgb8Image& image, uint32_t width, uint32_t height, ResizeFilter filter) {
  Rgb8Image out{std::max(width, 1u), std::max(height, 1u), {}};
  out.data.assign(size_t(out.width) * out.height * 3, 0);
  if (image.width == 0 || image.height == 0) return out;
  resize_samples<uint8_t>(image.data.data(), image.width, image.height, 3, out.data.data(), out.width,
                          out.height, filter);
  return out;
}

Rgb8Image resize_rgb8_window(const uint8_t* data, uint32_t width, uint32_t height, std::size_t stride,
                             uint32_t new_width, uint32_t new_height, ResizeFilter filter, PixelRect window) {
  new_width = std::max(new_width, 1u);
  new_height = std::max(new_height, 1u);
  const uint32_t x0 = std::min(window.x, new_width), y0 = std::min(window.y, new_height);
  const uint32_t x1 = x0 + std::min(window.width, new_width - x0), y1 = y0 + std::min(window.height, new_height - y0);
  Rgb8Image out{x1 - x0, y1 - y0, {}};
  out.data.assign(size_t(out.width) * out.height * 3, 0);
  if (width == 0 || height == 0 || out.data.empty()) return out;
  resize_samples<uint8_t>(data, width, height, 3, out.data.data(), new_width, new_height, filter, {}, nullptr,
                          SampleWindow{stride, x0, y0, x1, y1});
  return out;
}

std::vector<float> resize_f32(const float* data, uint32_t width, uint32_t height, uint32_t channels,
                              uint32_t new_width, uint32_t new_height, ResizeFilter filter) {
  new_width = std::max(new_width, 1u);
  new_height = std::max(new_height, 1u);
  std::vector<float> out(size_t(new_width) * new_height * channels, 0.0f);
  if (width == 0 || height == 0) return out;
  resize_samples<float>(reinterpret_cast<const uint8_t*>(data), width, height, channels,
                        reinterpret_cast<uint8_t*>(out.data()), new_width, new_height, filter);
  return out;
}

std::vector<float> resize_u8_to_f32(const uint8_t* data, uint32_t width, uint32_t height, uint32_t channels,
                                    uint32_t new_width, uint32_t new_height, ResizeFilter filter) {
  new_width = std::max(new_width, 1u);
  new_height = std::max(new_height, 1u);
  std::vector<float> out(size_t(new_width) * new_height * channels, 0.0f);
  if (width == 0 || height == 0) return out;
  resize_samples<float>(data, width, height, channels, reinterpret_cast<uint8_t*>(out.data()), new_width, new_height,
                        filter, UnitU8Load{});
  return out;
}

std::vector<float> resize_u16_mapped(const uint16_t* data, uint32_t width, uint32_t height, uint32_t channels,
                                     const float* table, uint32_t new_width, uint32_t new_height,
                                     ResizeFilter filter) {
  new_width = std::max(new_width, 1u);
  new_height = std::max(new_height, 1u);
  std::vector<float> out(size_t(new_width) * new_height * channels, 0.0f);
  if (width == 0 || height == 0) return out;
  resize_samples<float>(reinterpret_cast<const uint8_t*>(data), width, height, channels,
                        reinterpret_cast<uint8_t*>(out.data()), new_width, new_height, filter, MappedU16Load{table});
  return out;
}

void resize_u16_mapped_rows(const uint16_t* data, uint32_t width, uint32_t height, uint32_t channels,
                            const float* table, uint32_t new_width, uint32_t new_height, ResizeFilter filter,
                            const std::function<void(uint32_t y, const float* row)>& row) {
  if (width == 0 || height == 0 || new_width == 0 || new_height == 0) return;
  resize_samples<float>(reinterpret_cast<const uint8_t*>(data), width, height, channels, nullptr, new_width,
                        new_height, filter, MappedU16Load{table}, &row);
}

void resize_u16x4_mapped_rgb_rows(const uint16_t (*pixels)[4], uint32_t width, uint32_t height, const float* table,
                                  uint32_t new_width, uint32_t new_height, ResizeFilter filter,
                                  const std::function<void(uint32_t y, const float* row)>& row) {
  if (width == 0 || height == 0 || new_width == 0 || new_height == 0) return;
  resize_samples<float>(reinterpret_cast<const uint8_t*>(pixels), width, height, 3, nullptr, new_width, new_height,
                        filter, MappedU16QuadLoad{table}, &row);
}

}  // namespace zv::image_utils
