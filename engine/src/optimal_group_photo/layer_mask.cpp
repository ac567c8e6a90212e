/*
 * Keeps a mask as one byte a pixel if every value matches a template level bit for bit, else as
 * the floats given.
 */
#include "optimal_group_photo/layer_mask.hpp"

#include <bit>
#include <cmath>

namespace zv::optimal_group_photo {

namespace {

// The level whose value has the very bits of v, if there is one.
bool level_of(float v, uint8_t& level) {
  // Negated so that NaN is refused here, before lround.
  if (!(v >= 0.0f && v <= 1.0f)) return false;
  const long k = std::lround(double(v) * 255.0);
  if (k < 0 || k > 255) return false;
  // 0.5 rounds to level 128, which is 384 / 765, so it is refused; -0.0 fails against level 0.
  if (std::bit_cast<uint32_t>(kTemplateLevelValues[std::size_t(k)]) != std::bit_cast<uint32_t>(v)) return false;
  level = uint8_t(k);
  return true;
}

}  // namespace

LayerMask::LayerMask(uint32_t width, uint32_t height, std::vector<float> values) : width_(width), height_(height) {
  std::vector<uint8_t> levels(values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!level_of(values[i], levels[i])) {
      // levels_ stays empty, which tells the readers to use values_.
      values_ = std::move(values);
      return;
    }
  levels_ = std::move(levels);
}

std::vector<float> LayerMask::values() const {
  if (levels_.empty()) return values_;
  std::vector<float> out(levels_.size());
  for (std::size_t i = 0; i < levels_.size(); ++i) out[i] = kTemplateLevelValues[levels_[i]];
  return out;
}

}  // namespace zv::optimal_group_photo
