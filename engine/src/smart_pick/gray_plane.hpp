#pragma once

// Grey renderings of a photo or of a region of it for the smart-pick
// measures: 0..255 floats, grey = 0.299 R + 0.587 G + 0.114 B.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/image/decoded_image.hpp"

namespace zv::smart_pick::analysis {

struct GrayPlane {
  std::vector<float> values;  // width × height, row by row
  uint32_t width = 0;
  uint32_t height = 0;

  // At least 3 × 3 with every value present.
  bool usable() const { return width >= 3 && height >= 3 && values.size() == size_t(width) * height; }
};

// Triangle resampling to exactly width × height (a same-size request
// copies), then the grey of each 8-bit RGBA pixel.
GrayPlane gray_resized(const DecodedImage& image, uint32_t width, uint32_t height);
// The same for 8-bit RGB, without the RGBA copy.
GrayPlane gray_resized(const Rgb8Image& image, uint32_t width, uint32_t height);

// The longer side brought to `target`; a small image is enlarged at most
// max(sqrt(target), 2) times; each side 1..8192.
GrayPlane gray_at_target_size(const DecodedImage& image, uint32_t target);

// The central 55 % (at least 3 a side); none below 5 × 5 or when values are
// missing.
std::optional<GrayPlane> center_crop_gray(const GrayPlane& plane);

}  // namespace zv::smart_pick::analysis
