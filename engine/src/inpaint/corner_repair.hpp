#pragma once

// Evens out a colour cast that the blend can leave where the filled region
// reaches the photo's top-left pixel: the patch of off-colour pixels around
// the corner is repainted flat inside, blending into its surroundings over
// the first 10 pixels from its edge.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/image/decoded_image.hpp"

namespace zv::inpaint {

struct Rgb8 {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};

struct PixelBox {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
};

// The mean colour of the box's pixels outside `region` that have a region
// pixel of the box within 12 pixels; none below 16 such pixels.
std::optional<Rgb8> ring_mean_color(const Rgb8Image& image, const std::vector<uint8_t>& region, PixelBox box);

// 4-neighbour steps from every region pixel of the box to the region's
// boundary inside it; 0xFFFF where no step reached.
std::vector<uint16_t> region_distance_map(const std::vector<uint8_t>& region, uint32_t width, uint32_t height,
                                          PixelBox box);

// In place on the blended picture, given the dilated mask (inside ≥ 128).
void smooth_corner_color_cast(Rgb8Image& image, const std::vector<uint8_t>& mask);

}  // namespace zv::inpaint
