#pragma once

// The photographer's strokes as three separate layers of a layered export:
// what the clone strokes, the restore strokes and the blur strokes paint,
// each on a transparent canvas-sized RGBA layer.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

struct StrokeLayers {
  std::vector<uint8_t> clone;    // W × H × 4, empty when no clone stroke
  std::vector<uint8_t> restore;  // empty when no restore stroke or no original
  std::vector<uint8_t> blur;     // empty when no blur stroke
  // The composite with every stroke painted, which the blur layer is cut
  // from; none without a blur stroke.
  std::optional<Rgb8Image> finished;
};

// `strokes` already in canvas pixels; `composite` is the picture they paint on.
StrokeLayers render_stroke_layers(const Rgb8Image& composite, const Rgb8Image* original,
                                  std::span<const bridge::OgpCloneStampStroke> strokes, float blur_scale);

// True when some alpha byte of an RGBA buffer is not 0.
bool paints_anything(std::span<const uint8_t> rgba);

}  // namespace zv::optimal_group_photo
