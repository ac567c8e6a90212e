#pragma once

// A float plane over the 512 frame: 262,144 values, row-major, value of
// pixel (x, y) at y · 512 + x. The size is fixed by construction, so the
// fills and filters never check it. A mask holds values in [0, 1], 1 where
// the donor is taken.

#include <span>
#include <vector>

#include "common/result.hpp"
#include "optimal_group_photo/fast_fusion/landmark_groups.hpp"

namespace zv::optimal_group_photo::fast_fusion {

class Plane512 {
 public:
  explicit Plane512(float fill = 0.0f) : values_(kPlaneSize, fill) {}

  // Error (internal) unless `values` holds exactly 262,144 values.
  static Result<Plane512> from_values(std::vector<float> values) {
    if (values.size() != kPlaneSize) return make_error("512 平面：数值个数不是 512×512", "internal");
    Plane512 p;
    p.values_ = std::move(values);
    return p;
  }

  float& operator[](std::size_t i) { return values_[i]; }
  float operator[](std::size_t i) const { return values_[i]; }
  float& at(uint32_t x, uint32_t y) { return values_[std::size_t(y) * kFrameSide + x]; }
  float at(uint32_t x, uint32_t y) const { return values_[std::size_t(y) * kFrameSide + x]; }
  float* data() { return values_.data(); }
  const float* data() const { return values_.data(); }
  std::span<float> span() { return values_; }
  std::span<const float> span() const { return values_; }
  const std::vector<float>& values() const { return values_; }
  std::vector<float> take_values() && { return std::move(values_); }

 private:
  std::vector<float> values_;
};

}  // namespace zv::optimal_group_photo::fast_fusion
