// The foreground estimate streamed down column strips: each strip carries
// both blur-fusion passes row by row through windows of window sums, so the
// working memory is a few rows a strip, reused strip after strip, instead
// of eleven full-size planes. The sums are carried as the library's box
// filter carries them over the whole plane, and the strips are those the
// whole-plane filter ran on, so the bytes are the same as blurring full
// planes would give.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/avx2_clones.hpp"
#include "common/parallel/parallel_prefault.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_matting/blur_strips.hpp"
#include "portrait_matting/byte_rounding.hpp"
#include "portrait_matting/postprocess.hpp"
#include "portrait_matting/window_sums.hpp"

namespace zv::portrait_matting {

namespace {

constexpr float kEps = 0.00001f;
constexpr float kByte = 1.f / 255.f;
constexpr int kFirstWindow = 90;
constexpr int kSecondWindow = 6;
// Samples of every position: alpha, then F·α and B·(1-α) (their blurs
// after a window), and one unused to fill a vector.
constexpr size_t kChannels = 8;

// Samples left of a window's centre (the rest are right of it).
constexpr int before(int k) { return (k - 1) / 2; }

// Lanes for R, G, B and one unused: every lane runs the steps one channel
// would, so the bits are those of a channel-by-channel loop.
using Floats4 = float __attribute__((vector_size(16)));

using Ints4 = int32_t __attribute__((vector_size(16)));
using Bytes4 = uint8_t __attribute__((vector_size(4)));
constexpr Floats4 kColourLanes = {1.f, 1.f, 1.f, 0.f};

// Through references, not returned: see window_sums.cpp.
inline void load4(Floats4& v, const float* p) { std::memcpy(&v, p, sizeof v); }
inline void store4(float* p, const Floats4& v) { std::memcpy(p, &v, sizeof v); }
// A pixel's R, G, B and alpha as fractions of 255, converted in lanes.
inline void fractions4(Floats4& v, const uint8_t* rgba) {
  Bytes4 b;
  std::memcpy(&b, rgba, sizeof b);
  v = __builtin_convertvector(__builtin_convertvector(b, Ints4), Floats4) * kByte;
}

// One fusion step: F' (clamped to 0..1) and B-bar of a pixel in lanes 0..2
// from its fractions, its blurred alpha and the blurs of F·α and B·(1-α)
// (`blurred`, as laid out above); lane 3 of B-bar is 0.
inline void fuse(const Floats4& px, const float* blurred, Floats4& f, Floats4& b) {
  const float al = px[3], ab = blurred[0];
  const float inv_f = 1.f / (ab + kEps), inv_b = 1.f / ((1.f - ab) + kEps);
  Floats4 fa, ba;
  load4(fa, blurred + 1);
  load4(ba, blurred + 4);
  const Floats4 img = px * kColourLanes;
  const Floats4 f_bar = fa * inv_f, zero = {}, one = zero + 1.f;
  b = ba * inv_b;
  f = f_bar + al * (img - al * f_bar - (1.f - al) * b);
  // std::clamp's order: NaN passes both.
  f = f < zero ? zero : f;
  f = one < f ? one : f;
}

// A pixel's samples as the passes blur them: α, F·α, B·(1-α) and 0.
inline void store_samples(float* in, const Floats4& f, const Floats4& b, float al) {
  // The second store overwrites the first one's fourth lane.
  store4(in + 1, f * al);
  store4(in + 4, b * (1.f - al));
  in[0] = al;
}

// The first pass's samples of n columns from `from` on (clamped to the
// row's `width` pixels).
ZV_AVX2_CLONES void byte_product_samples(const uint8_t* row, int64_t width, int64_t from, size_t n, float* in) {
  for (size_t j = 0; j < n; ++j, in += kChannels) {
    Floats4 px;
    fractions4(px, row + std::clamp<int64_t>(from + int64_t(j), 0, width - 1) * 4);
    const Floats4 colour = px * kColourLanes;
    store_samples(in, colour, colour, px[3]);
  }
}

// F1 and B1 of n pixels from their first-pass means, as the samples the
// second pass blurs.
ZV_AVX2_CLONES void fused_samples(const uint8_t* rgba, const float* blurred, size_t n, float* out) {
  for (size_t i = 0; i < n; ++i, rgba += 4, blurred += kChannels, out += kChannels) {
    Floats4 px, f, b;
    fractions4(px, rgba);
    fuse(px, blurred, f, b);
    store_samples(out, f, b, px[3]);
  }
}

// F2 of n pixels from their second-pass means, three floats a pixel
// (`colour` holds one more: each pixel's store writes four).
ZV_AVX2_CLONES void fused_colours(const uint8_t* rgba, const float* blurred, size_t n, float* colour) {
  for (size_t i = 0; i < n; ++i, rgba += 4, blurred += kChannels, colour += 3) {
    Floats4 px, f, b;
    fractions4(px, rgba);
    fuse(px, blurred, f, b);
    store4(colour, f);
  }
}

// The working rows of one strip, kept for the next strip of a task.
struct StripRows {
  std::vector<float> entering, leaving, first, narrow, second, colour;
  std::vector<uint8_t> bytes;
  std::vector<double> sums;
  ExactColumnWindow first_window;
  ColumnWindow second_window;
};

class Strip {
 public:
  Strip(const RgbaImage& src, uint32_t x0, uint32_t x1, StripRows& rows, uint8_t* out)
      : src_(src), w_(src.width), h_(src.height), x0_(x0), x1_(x1), rows_(rows), out_(out) {
    // The second window reaches two columns left and three right, so the
    // first pass runs over those too.
    e0_ = uint32_t(std::max<int64_t>(0, int64_t(x0) - before(kSecondWindow)));
    e1_ = std::min<uint32_t>(w_, x1 + uint32_t(kSecondWindow - 1 - before(kSecondWindow)));
    const size_t ew = e1_ - e0_, sw = x1 - x0;
    rows_.entering.resize((ew + kFirstWindow - 1) * kChannels);
    rows_.leaving.resize(rows_.entering.size());
    rows_.first.resize(ew * kChannels);
    rows_.narrow.resize((sw + kSecondWindow - 1) * kChannels);
    rows_.second.resize(sw * kChannels);
    // One float more: each pixel's store writes four.
    rows_.colour.resize(sw * 3 + 1);
    rows_.bytes.resize(sw * 3);
    rows_.sums.resize(ew * kChannels);
    rows_.first_window.reset(kFirstWindow, ew * kChannels);
    rows_.second_window.reset(kSecondWindow, sw * kChannels);
  }

  void run() {
    const int64_t last = int64_t(h_) - 1;
    const int64_t top = before(kFirstWindow), fed = int64_t(h_) + kFirstWindow - 1;
    for (int64_t t = 0; t < fed; ++t) {
      if (!first_pass_row(t, uint32_t(std::clamp<int64_t>(t - top, 0, last)))) continue;
      const uint32_t r = uint32_t(t - (kFirstWindow - 1));
      fuse_first(r);
      // The edge rows repeated: above the first row, below the last.
      const int repeats = 1 + (r == 0 ? before(kSecondWindow) : 0) +
                          (r == last ? kSecondWindow - 1 - before(kSecondWindow) : 0);
      for (int i = 0; i < repeats; ++i) second_pass_row();
    }
  }

 private:
  const uint8_t* pixel(uint32_t x, uint32_t y) const { return src_.data.data() + (size_t(y) * w_ + x) * 4; }

  // Row y's samples over the first window's reach into `in`.
  void first_pass_samples(uint32_t y, float* in) const {
    byte_product_samples(pixel(0, y), w_, int64_t(e0_) - before(kFirstWindow), size_t(e1_ - e0_) + kFirstWindow - 1,
                         in);
  }

  // Row y into the first window (fed t-th, edge rows counted); true once it
  // holds a full window (the means are in `first`). Every sample of this
  // pass is a product of two byte fractions, on a grid of 2^-40 below 1, so
  // no window sum rounds in double: the row leaving the window is summed
  // again from the bytes instead of being kept, in the same pass as the
  // row entering it.
  bool first_pass_row(int64_t t, uint32_t y) {
    const size_t ew = e1_ - e0_;
    first_pass_samples(y, rows_.entering.data());
    if (rows_.first_window.full()) {
      const int64_t gone = t - kFirstWindow - before(kFirstWindow);
      first_pass_samples(uint32_t(std::clamp<int64_t>(gone, 0, int64_t(h_) - 1)), rows_.leaving.data());
      row_window_difference_sums8(rows_.entering.data(), rows_.leaving.data(), ew, kFirstWindow,
                                  rows_.sums.data());
    } else {
      row_window_sums8(rows_.entering.data(), ew, kFirstWindow, rows_.sums.data());
    }
    return rows_.first_window.push(rows_.sums.data(), rows_.first.data());
  }

  // F1 and B1 of row r over the second window's reach, as the products the
  // second pass blurs, straight into its row with the edge columns
  // repeated.
  void fuse_first(uint32_t r) {
    // narrow[j] holds column x0 - before + j.
    const int64_t from = int64_t(x0_) - before(kSecondWindow);
    float* const row = rows_.narrow.data();
    fused_samples(pixel(e0_, r), rows_.first.data(), e1_ - e0_, row + size_t(int64_t(e0_) - from) * kChannels);
    const size_t slots = size_t(x1_ - x0_) + kSecondWindow - 1;
    const size_t first = size_t(int64_t(e0_) - from), end = size_t(int64_t(e1_) - from);
    for (size_t j = 0; j < first; ++j) std::memcpy(row + j * kChannels, row + first * kChannels, sizeof(float) * kChannels);
    for (size_t j = end; j < slots; ++j)
      std::memcpy(row + j * kChannels, row + (end - 1) * kChannels, sizeof(float) * kChannels);
  }

  // The fused row into the second window; once it holds a full window, the
  // strip's pixels of the row it centres on are written.
  void second_pass_row() {
    const size_t sw = x1_ - x0_;
    row_window_sums8(rows_.narrow.data(), sw, kSecondWindow, rows_.second_window.next());
    if (!rows_.second_window.push(rows_.second.data())) return;
    const uint32_t y = uint32_t(done_++);
    fused_colours(pixel(x0_, y), rows_.second.data(), sw, rows_.colour.data());
    scaled_bytes(rows_.colour.data(), sw * 3, rows_.bytes.data());
    const uint8_t* rgb = rows_.bytes.data();
    for (uint32_t x = x0_; x < x1_; ++x, rgb += 3) {
      uint8_t* o = out_ + (size_t(y) * w_ + x) * 4;
      std::memcpy(o, rgb, 3);
      o[3] = pixel(x, y)[3];
    }
  }

  const RgbaImage& src_;
  const uint32_t w_, h_, x0_, x1_;
  uint32_t e0_ = 0, e1_ = 0;
  size_t done_ = 0;
  StripRows& rows_;
  uint8_t* out_;
};

}  // namespace

void refine_fg(RgbaImage& cut) {
  const size_t n = cut.pixels();
  if (n == 0) return;
  // Strips read their neighbours' columns, so the result goes to a fresh
  // image instead of over the pixels still to be read.
  std::vector<uint8_t> out = huge_page_vector<uint8_t>(n * 4);
  const size_t strips = blur_strip_count(cut.width);
  parallel_rows(strips, [&](size_t begin, size_t end) {
    StripRows rows;
    for (size_t s = begin; s < end; ++s) {
      Strip(cut, blur_strip_start(cut.width, strips, s), blur_strip_start(cut.width, strips, s + 1), rows, out.data())
          .run();
    }
  });
  cut.data.swap(out);
}

}  // namespace zv::portrait_matting
