#pragma once

// The exposure flags of a camera RAW photo, judged on its linear ProPhoto
// development fitted within 512 × 512: clipping on the colour channels,
// flatness on the linear luminance.

#include <cstdint>
#include <vector>

#include "smart_pick/photo_exposure.hpp"

namespace zv::smart_pick::raw_exposure {

// 0.2880402 R + 0.7118741 G + 0.0000857 B, negatives to 0.
std::vector<float> prophoto_luminance(const std::vector<float>& rgb, size_t pixel_count);

analysis::ExposureFlags raw_exposure_flags(const std::vector<float>& rgb, uint32_t width, uint32_t height,
                                           const analysis::ExposureRequest& request);

}  // namespace zv::smart_pick::raw_exposure
