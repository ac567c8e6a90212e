#pragma once

// A camera RAW's 16-bit development as LibRaw's copy holds it (RGB, upright,
// through its output curve), kept for an export made a band at a time: a
// band's working rows come from it as the whole image's would, at 6 bytes a
// pixel instead of 12.

#include <cstdint>
#include <memory>

namespace zv::image_utils {

struct RawSamples {
  uint32_t width = 0, height = 0;
  std::shared_ptr<const uint16_t> samples;  // width × height × 3
};

// Rows first … last - 1 in the working space (linear ProPhoto), 3 floats a
// pixel, into `out`: the values the whole development gives.
void raw_samples_to_working(const RawSamples& raw, uint32_t first, uint32_t last, float* out);

}  // namespace zv::image_utils
