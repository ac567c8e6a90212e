#include "optimal_group_photo/fast_fusion/plane_filters.hpp"

#include <algorithm>
#include <array>

#include "common/parallel/parallel_rows.hpp"

namespace zv::optimal_group_photo::fast_fusion {

namespace {

constexpr int kSide = int(kFrameSide);

// Written as `v > m ? v : m` so a NaN tap keeps m; the loops over whole
// rows let the compiler use packed max/min.
struct MaxOf {
  static constexpr float start = 0.0f;
  static float combine(float m, float v) { return v > m ? v : m; }
};
struct MinOf {
  static constexpr float start = 1.0f;
  static float combine(float m, float v) { return v < m ? v : m; }
};

// Row y with r border copies on each side.
void padded_row(const float* in, std::size_t y, uint32_t r, std::vector<float>& pad) {
  const float* row = in + y * kSide;
  pad.resize(kSide + 2 * std::size_t(r));
  std::fill_n(pad.begin(), r, row[0]);
  std::copy(row, row + kSide, pad.begin() + r);
  std::fill_n(pad.begin() + r + kSide, r, row[kSide - 1]);
}

template <typename Op>
void extreme_h_rows(const float* in, float* out, std::size_t begin, std::size_t end, uint32_t r) {
  std::vector<float> pad;
  for (std::size_t y = begin; y < end; ++y) {
    padded_row(in, y, r, pad);
    float* o = out + y * kSide;
    std::fill_n(o, kSide, Op::start);
    for (std::size_t k = 0; k <= 2 * std::size_t(r); ++k) {
      const float* src = pad.data() + k;
      for (int x = 0; x < kSide; ++x) o[x] = Op::combine(o[x], src[x]);
    }
  }
}

template <typename Op>
void extreme_v_rows(const float* in, float* out, std::size_t begin, std::size_t end, uint32_t r) {
  for (std::size_t y = begin; y < end; ++y) {
    float* o = out + y * kSide;
    std::fill_n(o, kSide, Op::start);
    for (int k = -int(r); k <= int(r); ++k) {
      const float* src = in + std::size_t(std::clamp(int(y) + k, 0, kSide - 1)) * kSide;
      for (int x = 0; x < kSide; ++x) o[x] = Op::combine(o[x], src[x]);
    }
  }
}

template <void (*H)(const float*, float*, std::size_t, std::size_t, uint32_t),
          void (*V)(const float*, float*, std::size_t, std::size_t, uint32_t)>
Plane512 separable_pass(const Plane512& plane, uint32_t radius) {
  radius = std::min(radius, kMaxFilterRadius);
  Plane512 mid, out;
  parallel_rows(kFrameSide, [&](std::size_t b, std::size_t e) { H(plane.data(), mid.data(), b, e, radius); }, 16);
  parallel_rows(kFrameSide, [&](std::size_t b, std::size_t e) { V(mid.data(), out.data(), b, e, radius); }, 16);
  return out;
}

}  // namespace

void dilate_h_rows(const float* in, float* out, std::size_t b, std::size_t e, uint32_t r) {
  extreme_h_rows<MaxOf>(in, out, b, e, r);
}
void dilate_v_rows(const float* in, float* out, std::size_t b, std::size_t e, uint32_t r) {
  extreme_v_rows<MaxOf>(in, out, b, e, r);
}
void erode_h_rows(const float* in, float* out, std::size_t b, std::size_t e, uint32_t r) {
  extreme_h_rows<MinOf>(in, out, b, e, r);
}
void erode_v_rows(const float* in, float* out, std::size_t b, std::size_t e, uint32_t r) {
  extreme_v_rows<MinOf>(in, out, b, e, r);
}

void box_blur_h_rows(const float* in, float* out, std::size_t b, std::size_t e, uint32_t r) {
  const float inv = 1.0f / float(2 * r + 1);
  std::vector<float> pad;
  for (std::size_t y = b; y < e; ++y) {
    padded_row(in, y, r, pad);
    float* o = out + y * kSide;
    // Running sum in double: 512 slides lose nothing a float would show.
    double sum = 0;
    for (std::size_t k = 0; k <= 2 * std::size_t(r); ++k) sum += pad[k];
    for (int x = 0; x < kSide; ++x) {
      o[x] = float(sum) * inv;
      if (x + 1 < kSide) sum += double(pad[std::size_t(x) + 2 * r + 1]) - double(pad[std::size_t(x)]);
    }
  }
}

void box_blur_v_rows(const float* in, float* out, std::size_t b, std::size_t e, uint32_t r) {
  if (b >= e) return;
  const float inv = 1.0f / float(2 * r + 1);
  const auto row = [&](long y) { return in + std::size_t(std::clamp(y, 0L, long(kSide) - 1)) * kSide; };
  std::array<double, kFrameSide> sum{};
  for (long k = -long(r); k <= long(r); ++k) {
    const float* src = row(long(b) + k);
    for (int x = 0; x < kSide; ++x) sum[x] += src[x];
  }
  for (std::size_t y = b; y < e; ++y) {
    float* o = out + y * kSide;
    for (int x = 0; x < kSide; ++x) o[x] = float(sum[x]) * inv;
    const float* enter = row(long(y) + long(r) + 1);
    const float* leave = row(long(y) - long(r));
    for (int x = 0; x < kSide; ++x) sum[x] += double(enter[x]) - double(leave[x]);
  }
}

Plane512 dilate_512(const Plane512& plane, uint32_t radius) {
  return separable_pass<dilate_h_rows, dilate_v_rows>(plane, radius);
}
Plane512 erode_512(const Plane512& plane, uint32_t radius) {
  return separable_pass<erode_h_rows, erode_v_rows>(plane, radius);
}
Plane512 box_blur_512(const Plane512& plane, uint32_t radius) {
  return separable_pass<box_blur_h_rows, box_blur_v_rows>(plane, radius);
}

}  // namespace zv::optimal_group_photo::fast_fusion
