/*
 * Reduces a photo to 64 bits that can be compared by counting differing bits. Both overloads
 * shrink the picture to a 32 x 32 grey plane, ignoring its aspect ratio, and pass it to one shared
 * routine. That routine removes the mean, applies the DCT to rows and then columns, and compares
 * the low-frequency corner with its median.
 */
#include "smart_pick/dup_hash.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "smart_pick/gray_plane.hpp"

namespace zv::smart_pick::analysis {

namespace {

constexpr size_t kSide = 32;

const std::array<std::array<float, kSide>, kSide>& dct_table() {
  static const auto table = [] {
    std::array<std::array<float, kSide>, kSide> t{};
    for (size_t k = 0; k < kSide; ++k) {
      // The smaller factor for k = 0 makes that row unit length like the others, which the
      // orthonormal transform needs.
      const double s = k == 0 ? std::sqrt(1.0 / kSide) : std::sqrt(2.0 / kSide);
      for (size_t n = 0; n < kSide; ++n)
        t[k][n] = float(s * std::cos(std::numbers::pi * double(k) * double(2 * n + 1) / double(2 * kSide)));
    }
    return t;
  }();
  return table;
}

}  // namespace

std::array<float, 32> dct32(const std::array<float, 32>& x) {
  const auto& t = dct_table();
  std::array<float, 32> out{};
  for (size_t k = 0; k < kSide; ++k) {
    double sum = 0;
    for (size_t n = 0; n < kSide; ++n) sum += double(x[n]) * t[k][n];
    out[k] = float(sum);
  }
  return out;
}

namespace {

uint64_t hash_of_thumbnail(GrayPlane g) {
  // A plane of the wrong size gives 0. A finite thumbnail cannot, because at least 32 of its 64
  // coefficients reach the median.
  if (g.values.size() != kSide * kSide) return 0;
  float sum = 0;
  for (float v : g.values) sum += v;
  const float mean = sum * (1.0f / 1024.0f);
  // A uniform brightness change affects only coefficient (0, 0); removing the mean keeps that one
  // near 0.
  for (float& v : g.values) v -= mean;
  std::array<float, 32> line{};
  for (size_t r = 0; r < kSide; ++r) {
    std::copy_n(g.values.begin() + long(r * kSide), kSide, line.begin());
    const auto out = dct32(line);
    std::copy(out.begin(), out.end(), g.values.begin() + long(r * kSide));
  }
  for (size_t c = 0; c < kSide; ++c) {
    for (size_t r = 0; r < kSide; ++r) line[r] = g.values[r * kSide + c];
    const auto out = dct32(line);
    for (size_t r = 0; r < kSide; ++r) g.values[r * kSide + c] = out[r];
  }
  std::array<float, 64> low{};
  for (size_t r = 0; r < 8; ++r)
    for (size_t c = 0; c < 8; ++c) low[8 * r + c] = g.values[r * kSide + c];
  std::array<float, 64> sorted = low;
  std::sort(sorted.begin(), sorted.end());
  const float median = (sorted[31] + sorted[32]) / 2;
  uint64_t hash = 0;
  for (size_t k = 0; k < 64; ++k)
    if (low[k] >= median) hash |= uint64_t{1} << k;
  return hash;
}

}  // namespace

uint64_t dup_hash(const DecodedImage& photo) { return hash_of_thumbnail(gray_resized(photo, kSide, kSide)); }
uint64_t dup_hash(const Rgb8Image& photo) { return hash_of_thumbnail(gray_resized(photo, kSide, kSide)); }

}  // namespace zv::smart_pick::analysis
