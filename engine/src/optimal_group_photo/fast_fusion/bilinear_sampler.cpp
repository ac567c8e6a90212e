#include "optimal_group_photo/fast_fusion/bilinear_sampler.hpp"

#include <algorithm>
#include <cmath>

namespace zv::optimal_group_photo::fast_fusion {

std::optional<RgbPixel> sample_bilinear_rgb(const Rgb8Image& image, float x, float y) {
  if (image.width == 0 || image.height == 0) return std::nullopt;
  if (!(x >= 0.0f) || !(y >= 0.0f) || x > float(image.width) - 1.001f || y > float(image.height) - 1.001f)
    return std::nullopt;
  // x and y are at least 0 here, so truncation is the floor.
  const uint32_t x0 = uint32_t(x), y0 = uint32_t(y);
  return image_utils::bilinear_cell(image, x0, y0, x - float(x0), y - float(y0));
}

}  // namespace zv::optimal_group_photo::fast_fusion
