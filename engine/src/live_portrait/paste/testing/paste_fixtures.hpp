#pragma once

// Fixtures of the paste tests: flat images and masks, the identity warp.

#include <vector>

#include "common/image/decoded_image.hpp"
#include "live_portrait/paste/face_mask.hpp"
#include "live_portrait/paste/paste_back.hpp"

namespace zv::live_portrait::paste_testing {

inline constexpr WarpRows kIdentityRows = {1, 0, 0, 0, 1, 0};

inline Rgb8Image solid(uint32_t w, uint32_t h, uint8_t v) {
  return Rgb8Image{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3, v)};
}

inline FaceMask uniform_mask(uint32_t w, uint32_t h, float v) {
  return FaceMask{w, h, std::vector<float>(std::size_t(w) * h * 3, v)};
}

}  // namespace zv::live_portrait::paste_testing
