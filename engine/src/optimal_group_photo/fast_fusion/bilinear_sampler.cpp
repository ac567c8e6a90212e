/*
 * Takes one bilinear RGB sample at a fractional position, refusing positions whose 2×2 cell does
 * not fit in the image; the optional form wraps the pointer form, so both refuse alike.
 */
#include "optimal_group_photo/fast_fusion/bilinear_sampler.hpp"

namespace zv::optimal_group_photo::fast_fusion {

bool sample_bilinear_rgb_into(const Rgb8Image& image, float x, float y, uint8_t* out) {
  if (image.width == 0 || image.height == 0) return false;
  // The negated tests also catch NaN. With width 100, x stops at 98.999, so x0 + 1 is at most 99,
  // the last column.
  if (!(x >= 0.0f) || !(y >= 0.0f) || x > float(image.width) - 1.001f || y > float(image.height) - 1.001f)
    return false;
  // x and y are at least 0 here, so truncation is the floor.
  const uint32_t x0 = uint32_t(x), y0 = uint32_t(y);
  const image_utils::FixedCellWeights w = image_utils::fixed_cell_weights(x - float(x0), y - float(y0));
  image_utils::store_rgb(image_utils::fixed_cell(image_utils::FixedCellSource(image), x0, y0, w), out);
  return true;
}

std::optional<RgbPixel> sample_bilinear_rgb(const Rgb8Image& image, float x, float y) {
  RgbPixel p{};
  if (!sample_bilinear_rgb_into(image, x, y, p.data())) return std::nullopt;
  return p;
}

}  // namespace zv::optimal_group_photo::fast_fusion
