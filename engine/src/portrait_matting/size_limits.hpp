#pragma once

// The largest picture a matting operation makes from sizes it is given (a
// background under a cut-out, a tile, a sheet, a JPEG of a requested size):
// 2^28 pixels, 16384 x 16384, beyond any print sheet at 300 dpi. Above it
// the operation answers with "图像尺寸过大: <w>x<h> 超过 268435456 像素"
// instead of trying to allocate it.

#include <cstdint>
#include <string>

#include "common/result.hpp"

namespace zv::portrait_matting {

inline constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 28;

inline Status check_picture_size(uint64_t width, uint64_t height) {
  if (width * height <= kMaxPicturePixels || width == 0 || height == 0) return ok_status();
  return make_error("图像尺寸过大: " + std::to_string(width) + "x" + std::to_string(height) + " 超过 " +
                    std::to_string(kMaxPicturePixels) + " 像素");
}

}  // namespace zv::portrait_matting
