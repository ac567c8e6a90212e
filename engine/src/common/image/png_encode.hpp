#pragma once

#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

// 8-bit RGB PNG at libspng's default compression and filters. Errors:
// "RGB 缓冲区与宽高不一致", "PNG 编码失败: <libspng text>".
Result<std::vector<uint8_t>> encode_png_rgb8(const Rgb8Image& image);

}  // namespace zv::image_utils
