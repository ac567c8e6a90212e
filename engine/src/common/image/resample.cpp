#include "common/image/resample.hpp"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <type_traits>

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

// std::round then the clamp to 0..max, without the library call in between
// the range: there v minus its truncation is exact, and so is the
// comparison with one half.
inline float round_clamped(float v, float max) {
  if (!(v > 0.0f) || !(v < max)) return std::clamp(std::round(v), 0.0f, max);
  const float t = float(int32_t(v));
  return t + float(v - t >= 0.5f);  // no branch: image samples round either way at random
}

template <typename T>
inline void store(uint8_t* base, size_t index, float v) {
  T out;
  if constexpr (std::is_same_v<T, float>) {
    out = std::clamp(v, 0.0f, 1.0f);
  } else {
    out = T(round_clamped(v, float(std::numeric_limits<T>::max())));
  }
  std::memcpy(base + index * sizeof(T), &out, sizeof(T));
}

template <typename T>
struct PlainLoad {
  float operator()(const uint8_t* base, size_t index) const { return load<T>(base, index); }
};

// out[i] += weight × sample, one multiply and one add per sample as in the
// plain loop (so the sums do not change), written for the vectoriser: the
// vertical pass spends most of a large resize here.
// (Clang vectorises it at this level anyway; GCC needs to be asked.)
#if defined(__GNUC__) && !defined(__clang__)
#define ZV_VECTORISE [[gnu::optimize("tree-vectorize", "vect-cost-model=dynamic")]]
#else
#define ZV_VECTORISE
#endif
template <typename Read>
ZV_VECTORISE void add_weighted_row(float* out, const uint8_t* src, size_t from, size_t n, float weight, Read read) {
  for (size_t i = 0; i < n; ++i) out[i] += weight * read(src, from + i);
}
#undef ZV_VECTORISE

// Source rows read through a function (a table, a scale), each converted
// once per thread into float rows: a reduction by less than its kernel's
// width reads each source row for two or three destination rows, and the
// sums over plain floats vectorise where the reads through a table do not.
// The values summed are the same, so the result is too.
template <typename Read>
class ConvertedRows {
 public:
  // Above this a thread's rows would leave the cache; the reads go direct.
  static constexpr size_t kMaxBytes = size_t(1) << 20;
  static bool worth(uint32_t slots, size_t row_len) { return size_t(slots) * row_len * sizeof(float) <= kMaxBytes; }

  ConvertedRows(const uint8_t* src, size_t row_len, uint32_t slots, Read read)
      : src_(src), row_len_(row_len), read_(read), index_(slots, kNone), rows_(size_t(slots) * row_len) {}

  // Source row j; the rows of one destination row never share a slot, as
  // there are as many slots as the kernel's widest reach.
  const float* row(uint32_t j) {
    const size_t slot = j % index_.size();
    float* out = rows_.data() + slot * row_len_;
    if (index_[slot] != j) {
      const size_t from = size_t(j) * row_len_;
      for (size_t i = 0; i < row_len_; ++i) out[i] = read_(src_, from + i);
      index_[slot] = j;
    }
    return out;
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  const uint8_t* src_;
  size_t row_len_;
  Read read_;
  std::vector<uint32_t> index_;
  std::vector<float> rows_;
};

// One row of the horizontal pass with the channel count fixed, so the sums
// stay in registers: the same sums in the same order as the general loop.
template <uint32_t C, typename T>
void horizontal_row(const float* in, const AxisWeights& hx, uint32_t nw, uint8_t* dst, size_t first_pixel) {
  for (uint32_t x = 0; x < nw; ++x) {
    float acc[C] = {};
    const float* wt = hx.weights.data() + size_t(x) * hx.stride;
    for (uint32_t k = 0; k < hx.count[x]; ++k) {
      const float* px = in + (size_t(hx.start[x]) + k) * C;
      for (uint32_t c = 0; c < C; ++c) acc[c] += wt[k] * px[c];
    }
    for (uint32_t c = 0; c < C; ++c) store<T>(dst, (first_pixel + x) * C + c, acc[c]);
  }
}

// Resamples `channels`-interleaved samples of type T, each read through
// `read` (the sample's value by default). Each destination row is summed
// down the source into a row of its own and finished across at once: the
// intermediate stays in the cache instead of a picture-sized buffer that
// would be filled, written out and read back. With `finish`, each finished
// row goes to finish(y, row) from a row of the thread's own (dst unused).
template <typename T, typename Read = PlainLoad<T>, typename Finish = std::nullptr_t>
void resize_samples(const uint8_t* src, uint32_t w, uint32_t h, uint32_t channels, uint8_t* dst, uint32_t nw,
                    uint32_t nh, ResizeFilter filter, Read read = {}, Finish finish = nullptr) {
  constexpr bool kOwnRows = !std::is_same_v<Finish, std::nullptr_t>;
  const AxisWeights vy = axis_weights(h, nh, filter);
  const AxisWeights hx = axis_weights(w, nw, filter);
  const size_t row_len = size_t(w) * channels;
  constexpr bool kReadsThrough = !std::is_same_v<Read, PlainLoad<T>>;
  const bool convert = kReadsThrough && ConvertedRows<Read>::worth(vy.stride, row_len);
  cv::parallel_for_(cv::Range(0, int(nh)), [&](const cv::Range& r) {
    std::vector<float> row(row_len);
    std::vector<float> acc(channels);
    std::vector<T> finished(kOwnRows ? size_t(nw) * channels : 0);
    std::optional<ConvertedRows<Read>> converted;
    if (convert) converted.emplace(src, row_len, vy.stride, read);
    for (int y = r.start; y < r.end; ++y) {
      std::fill(row.begin(), row.end(), 0.0f);
      const float* down = vy.weights.data() + size_t(y) * vy.stride;
      for (uint32_t k = 0; k < vy.count[y]; ++k) {
        const uint32_t j = vy.start[y] + k;
        if (converted) {
          add_weighted_row(row.data(), reinterpret_cast<const uint8_t*>(converted->row(j)), 0, row_len, down[k],
                           PlainLoad<float>{});
        } else {
          add_weighted_row(row.data(), src, size_t(j) * row_len, row_len, down[k], read);
        }
      }
      const float* in = row.data();
      uint8_t* out = kOwnRows ? reinterpret_cast<uint8_t*>(finished.data()) : dst;
      const size_t first_pixel = kOwnRows ? 0 : size_t(y) * nw;
      if (channels == 3) {
        horizontal_row<3, T>(in, hx, nw, out, first_pixel);
      } else if (channels == 4) {
        horizontal_row<4, T>(in, hx, nw, out, first_pixel);
      } else {
        for (uint32_t x = 0; x < nw; ++x) {
          std::fill(acc.begin(), acc.end(), 0.0f);
          const float* across = hx.weights.data() + size_t(x) * hx.stride;
          for (uint32_t k = 0; k < hx.count[x]; ++k) {
            const float* px = in + (size_t(hx.start[x]) + k) * channels;
            for (uint32_t c = 0; c < channels; ++c) acc[c] += across[k] * px[c];
          }
          const size_t base = (first_pixel + x) * channels;
          for (uint32_t c = 0; c < channels; ++c) store<T>(out, base + c, acc[c]);
        }
      }
      if constexpr (kOwnRows) finish(uint32_t(y), finished.data());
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
  const auto read = [](const uint8_t* base, size_t index) { return float(base[index]) * (1.0f / 255.0f); };
  resize_samples<float>(data, width, height, channels, reinterpret_cast<uint8_t*>(out.data()), new_width, new_height,
                        filter, read);
  return out;
}

namespace {

struct U16Mapped {
  const float* table;
  float operator()(const uint8_t* base, size_t index) const {
    uint16_t v;
    std::memcpy(&v, base + index * sizeof v, sizeof v);
    return table[v];
  }
};

}  // namespace

std::vector<float> resize_u16_mapped(const uint16_t* data, uint32_t width, uint32_t height, uint32_t channels,
                                     const float* table, uint32_t new_width, uint32_t new_height,
                                     ResizeFilter filter) {
  new_width = std::max(new_width, 1u);
  new_height = std::max(new_height, 1u);
  std::vector<float> out(size_t(new_width) * new_height * channels, 0.0f);
  if (width == 0 || height == 0) return out;
  resize_samples<float>(reinterpret_cast<const uint8_t*>(data), width, height, channels,
                        reinterpret_cast<uint8_t*>(out.data()), new_width, new_height, filter, U16Mapped{table});
  return out;
}

void resize_u16_mapped_rows(const uint16_t* data, uint32_t width, uint32_t height, uint32_t channels,
                            const float* table, uint32_t new_width, uint32_t new_height, ResizeFilter filter,
                            const std::function<void(uint32_t y, const float* row)>& row) {
  if (width == 0 || height == 0 || new_width == 0 || new_height == 0) return;
  resize_samples<float>(reinterpret_cast<const uint8_t*>(data), width, height, channels, nullptr, new_width,
                        new_height, filter, U16Mapped{table}, [&row](uint32_t y, const float* r) { row(y, r); });
}

}  // namespace zv::image_utils
