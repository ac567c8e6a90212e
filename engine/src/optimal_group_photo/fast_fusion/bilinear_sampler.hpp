#pragma once

// The one bilinear sampler of the direct-replacement warps. Pixel (i, j)
// sits at integer coordinates; callers that map pixel centres pass
// (x + 0.5, y + 0.5).

#include <array>
#include <optional>

#include "common/image/bilinear_cell_fixed.hpp"
#include "common/image/decoded_image.hpp"

namespace zv::optimal_group_photo::fast_fusion {

using RgbPixel = std::array<uint8_t, 3>;

// None for a zero side, a NaN, x < 0, y < 0, x > width − 1.001 or
// y > height − 1.001. The fixed-point cell of bilinear_cell_fixed.hpp, as
// the triangle warp's.
std::optional<RgbPixel> sample_bilinear_rgb(const Rgb8Image& image, float x, float y);
// The same sample written straight to `out` (three bytes); false and
// nothing written where there is none.
bool sample_bilinear_rgb_into(const Rgb8Image& image, float x, float y, uint8_t* out);

}  // namespace zv::optimal_group_photo::fast_fusion
