// The cut-out of a photo and its mask: the mask scaled onto the photo
// bilinearly with the corners aligned, row by row on the pool.
//
// Every alpha is the sum the definition writes, in its order:
// m00 (1 - fy) (1 - fx) + m01 (1 - fy) fx + m10 fy (1 - fx) + m11 fy fx,
// each product formed left to right. The four mask samples of every
// column are gathered once per mask row (a mask row serves several photo
// rows), so the sums run over contiguous rows, eight lanes a step.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/avx2_clones.hpp"
#include "common/parallel/parallel_prefault.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_matting/byte_rounding.hpp"
#include "portrait_matting/matting.hpp"

namespace zv::portrait_matting {

namespace {

using Lanes8 = float __attribute__((vector_size(32)));

// Through a reference, not returned: a vector returned by value changes the
// calling convention wherever AVX is not the baseline, which GCC warns of.
inline void load8(Lanes8& v, const float* p) { std::memcpy(&v, p, sizeof v); }

// The columns' taps, shared by every row.
struct ColumnTaps {
  std::vector<uint32_t> x0, x1;
  std::vector<float> fx, gx;  // gx = 1 - fx
};

ColumnTaps column_taps(uint32_t w, uint32_t mw) {
  ColumnTaps t{std::vector<uint32_t>(w), std::vector<uint32_t>(w), std::vector<float>(w), std::vector<float>(w)};
  for (uint32_t x = 0; x < w; ++x) {
    const float sx = w < 2 ? 0.f : float(x) * float(mw - 1) / float(w - 1);
    t.x0[x] = std::min(uint32_t(std::floor(sx)), mw - 1);
    t.x1[x] = std::min(t.x0[x] + 1, mw - 1);
    t.fx[x] = sx - float(t.x0[x]);
    t.gx[x] = 1 - t.fx[x];
  }
  return t;
}

// One mask row gathered at every column's two taps. Two are kept per
// thread: consecutive photo rows mostly share both.
struct GatheredRow {
  uint32_t row = UINT32_MAX;
  std::vector<float> left, right;
};

class GatheredRows {
 public:
  GatheredRows(const MattingMask& mask, const ColumnTaps& taps) : mask_(mask), taps_(taps) {}

  // Mask row j, never evicting row `keep`.
  const GatheredRow& get(uint32_t j, uint32_t keep) {
    for (GatheredRow& s : slots_) {
      if (s.row == j) return s;
    }
    GatheredRow& s = slots_[0].row == keep ? slots_[1] : slots_[0];
    const size_t w = taps_.x0.size();
    s.left.resize(w);
    s.right.resize(w);
    const float* src = mask_.values.data() + size_t(j) * mask_.width;
    for (size_t x = 0; x < w; ++x) {
      s.left[x] = src[taps_.x0[x]];
      s.right[x] = src[taps_.x1[x]];
    }
    s.row = j;
    return s;
  }

 private:
  const MattingMask& mask_;
  const ColumnTaps& taps_;
  GatheredRow slots_[2];
};

// out[x] = ((top.left·gy)·gx + (top.right·gy)·fx) + (bottom.left·fy)·gx +
// (bottom.right·fy)·fx, gy = 1 - fy.
ZV_AVX2_CLONES void blend_rows(const GatheredRow& top, const GatheredRow& bottom, float fy, const ColumnTaps& taps,
                               float* out) {
  const size_t w = taps.fx.size();
  const float gy = 1 - fy;
  size_t x = 0;
  for (; x + 8 <= w; x += 8) {
    Lanes8 tl, tr, bl, br, fx, gx;
    load8(tl, top.left.data() + x);
    load8(tr, top.right.data() + x);
    load8(bl, bottom.left.data() + x);
    load8(br, bottom.right.data() + x);
    load8(fx, taps.fx.data() + x);
    load8(gx, taps.gx.data() + x);
    const Lanes8 a = (tl * gy) * gx + (tr * gy) * fx + (bl * fy) * gx + (br * fy) * fx;
    std::memcpy(out + x, &a, sizeof a);
  }
  for (; x < w; ++x) {
    out[x] = (top.left[x] * gy) * taps.gx[x] + (top.right[x] * gy) * taps.fx[x] + (bottom.left[x] * fy) * taps.gx[x] +
             (bottom.right[x] * fy) * taps.fx[x];
  }
}

using Bytes16 = uint8_t __attribute__((vector_size(16)));

// Output bytes of four pixels from 16 bytes of colour (their 12 first) and
// 16 alphas (b, from 16 on), the g-th four of the alphas.
template <int g>
constexpr Bytes16 rgba_order = {0, 1, 2, 16 + 4 * g, 3, 4, 5, 17 + 4 * g, 6, 7, 8, 18 + 4 * g, 9, 10, 11, 19 + 4 * g};

template <int g>
inline void four_pixels(const uint8_t* rgb, const Bytes16& alpha, uint8_t* dst) {
  Bytes16 colour;
  std::memcpy(&colour, rgb + 12 * g, 16);
  const Bytes16 out = __builtin_shuffle(colour, alpha, rgba_order<g>);
  std::memcpy(dst + 16 * g, &out, 16);
}

// n RGBA pixels from n RGB pixels and n alphas, sixteen at a time.
ZV_AVX2_CLONES void interleave(const uint8_t* rgb, const uint8_t* alpha, size_t n, uint8_t* dst) {
  size_t x = 0;
  // The last load of a step reads 16 bytes from pixel x + 12.
  for (; x + 18 <= n; x += 16) {
    Bytes16 a;
    std::memcpy(&a, alpha + x, 16);
    four_pixels<0>(rgb + x * 3, a, dst + x * 4);
    four_pixels<1>(rgb + x * 3, a, dst + x * 4);
    four_pixels<2>(rgb + x * 3, a, dst + x * 4);
    four_pixels<3>(rgb + x * 3, a, dst + x * 4);
  }
  for (; x < n; ++x) {
    std::memcpy(dst + x * 4, rgb + x * 3, 3);
    dst[x * 4 + 3] = alpha[x];
  }
}

}  // namespace

RgbaImage compose_rgba(const Rgb8Image& rgb, const MattingMask& mask) {
  const uint32_t w = rgb.width, h = rgb.height, mw = mask.width, mh = mask.height;
  // A fresh cut-out is a hundred megabytes at camera sizes: its pages are
  // faulted in on the pool (on huge pages where granted), not by one
  // thread's zero fill.
  RgbaImage out{w, h, huge_page_vector<uint8_t>(size_t(w) * h * 4)};
  const bool empty = mw == 0 || mh == 0, identity = mw == w && mh == h;
  const bool sampled = !empty && !identity;
  const ColumnTaps taps = sampled ? column_taps(w, mw) : ColumnTaps{};
  parallel_rows(
      h,
      [&](size_t begin, size_t end) {
        std::vector<float> alpha(sampled ? w : 0);
        std::vector<uint8_t> bytes(w, 0);
        GatheredRows gathered(mask, taps);
        for (size_t y = begin; y < end; ++y) {
          if (sampled) {
            const float sy = h == 1 ? 0.f : float(y) * float(mh - 1) / float(h - 1);
            const uint32_t y0 = std::min(uint32_t(std::floor(sy)), mh - 1), y1 = std::min(y0 + 1, mh - 1);
            const GatheredRow& top = gathered.get(y0, y1);
            blend_rows(top, gathered.get(y1, y0), sy - float(y0), taps, alpha.data());
            scaled_bytes(alpha.data(), w, bytes.data());
          } else if (identity) {
            scaled_bytes(mask.values.data() + y * size_t(w), w, bytes.data());
          }
          interleave(rgb.data.data() + y * size_t(w) * 3, bytes.data(), w, out.data.data() + y * size_t(w) * 4);
        }
      },
      16);
  return out;
}

}  // namespace zv::portrait_matting
