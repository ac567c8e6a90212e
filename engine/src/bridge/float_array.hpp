#pragma once

#include <cstddef>
#include <vector>

namespace zv::bridge {

// A two-dimensional f32 array, row after row (a face-parsing class map).
struct FloatArray2D {
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<float> values;

  float at(std::size_t row, std::size_t col) const { return values[row * cols + col]; }
};

}  // namespace zv::bridge
