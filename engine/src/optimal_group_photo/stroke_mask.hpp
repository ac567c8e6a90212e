#pragma once

// Brush geometry of the photographer's strokes: the resampled dab path and
// the coverage a round brush leaves along it, clipped to the image.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo::clone_stamp {

using bridge::OgpCloneStampStroke;
using bridge::OgpStrokeProtectionRegion;

struct StrokePoint {
  float x = 0;
  float y = 0;
};

// Coverage 0..1 over a box of the image, row-major.
struct StrokeMask {
  uint32_t x0 = 0;
  uint32_t y0 = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> coverage;
  float at(uint32_t x, uint32_t y) const { return coverage[size_t(y - y0) * width + (x - x0)]; }
};

struct UnionStrokeMask {
  StrokeMask mask;  // coverage already weighted by each stroke's opacity
  float mean_opacity = 0;
};

// Pairs of the flat list; a trailing unpaired value is dropped.
std::vector<StrokePoint> points_from_flat(std::span<const float> values);

// Dabs every radius / 2 along the path, the first point included; the last
// point only when it falls on that spacing.
std::vector<StrokePoint> resample_path(std::span<const StrokePoint> points, float radius);

// Maximum of the brush stamps at the points (dabs never add up); absent when
// nothing of it lies inside a width × height image.
std::optional<StrokeMask> stroke_mask(uint32_t width, uint32_t height, std::span<const StrokePoint> points,
                                      float radius, float hardness);

// Clears the coverage of every pixel whose centre lies inside a region (the
// rectangle, or the ellipse inscribed in it for any shape but 0).
void cut_protection_regions(StrokeMask& mask, std::span<const OgpStrokeProtectionRegion> regions);

// The blur strokes' masks combined by maximum of coverage × opacity.
std::optional<UnionStrokeMask> union_stroke_mask(uint32_t width, uint32_t height,
                                                 std::span<const OgpCloneStampStroke* const> strokes);

}  // namespace zv::optimal_group_photo::clone_stamp
