#pragma once

// The retouch engine's mask: rows × cols of f32, 0 outside, 1 inside, soft
// values between. Owned masks are always row-major and contiguous; the
// filters read through FloatMaskView so they accept strided views too (a
// column of a plane, a transposed array) without a copy.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

namespace zv {

// A read-only window onto someone else's floats: element (y, x) lies at
// data[y * row_stride + x * col_stride]. The owner keeps the data alive.
struct FloatMaskView {
  const float* data = nullptr;
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::ptrdiff_t row_stride = 0;
  std::ptrdiff_t col_stride = 1;

  bool empty() const { return rows == 0 || cols == 0; }
  float at(std::size_t y, std::size_t x) const {
    assert(y < rows && x < cols);
    return data[std::ptrdiff_t(y) * row_stride + std::ptrdiff_t(x) * col_stride];
  }
  bool contiguous() const { return col_stride == 1 && row_stride == std::ptrdiff_t(cols); }
};

struct FloatMask {
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<float> values;  // rows * cols, row-major

  FloatMask() = default;
  FloatMask(std::size_t r, std::size_t c, float fill = 0.0f) : rows(r), cols(c), values(r * c, fill) {}

  bool empty() const { return rows == 0 || cols == 0; }
  float& at(std::size_t y, std::size_t x) { return values[y * cols + x]; }
  float at(std::size_t y, std::size_t x) const { return values[y * cols + x]; }
  float* row(std::size_t y) { return values.data() + y * cols; }
  const float* row(std::size_t y) const { return values.data() + y * cols; }

  FloatMaskView view() const {
    return FloatMaskView{values.data(), rows, cols, std::ptrdiff_t(cols), 1};
  }
  operator FloatMaskView() const { return view(); }  // NOLINT: every filter takes views

  friend bool operator==(const FloatMask&, const FloatMask&) = default;
};

// A standard-layout copy of any view.
inline FloatMask to_mask(const FloatMaskView& v) {
  FloatMask out(v.rows, v.cols);
  if (out.values.empty()) return out;
  if (v.contiguous()) {
    std::copy(v.data, v.data + out.values.size(), out.values.begin());
    return out;
  }
  for (std::size_t y = 0; y < v.rows; ++y)
    for (std::size_t x = 0; x < v.cols; ++x) out.at(y, x) = v.at(y, x);
  return out;
}

}  // namespace zv
