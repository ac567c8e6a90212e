#include "optimal_group_photo/fast_fusion/bilinear_sampler.hpp"

#include <algorithm>
#include <cmath>

namespace zv::optimal_group_photo::fast_fusion {

std::optional<RgbPixel> sample_bilinear_rgb(const Rgb8Image& image, float x, float y) {
  if (image.width == 0 || image.height == 0) return std::nullopt;
  if (!(x >= 0.0f) || !(y >= 0.0f) || x > float(image.width) - 1.001f || y > float(image.height) - 1.001f)
    return std::nullopt;
  const float fx0 = std::floor(x), fy0 = std::floor(y);
  return image_utils::bilinear_cell(image, uint32_t(fx0), uint32_t(fy0), x - fx0, y - fy0);
}

}  // namespace zv::optimal_group_photo::fast_fusion
