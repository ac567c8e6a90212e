#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

// Fast: zlib's fastest setting and one row filter (Sub), bands of rows
// compressed side by side, for large pictures handed on at once.
enum class PngSpeed { Default, Fast };

// 8-bit RGB PNG, by default at libspng's default compression and filters.
// Errors: "RGB 缓冲区与宽高不一致", "PNG 编码失败: <libspng text>".
Result<std::vector<uint8_t>> encode_png_rgb8(const Rgb8Image& image, PngSpeed speed = PngSpeed::Default);

// 8-bit RGBA PNG of exactly width × height × 4 bytes. Errors:
// "RGBA 缓冲区与宽高不一致", "PNG 编码失败: <libspng text>".
Result<std::vector<uint8_t>> encode_png_rgba8(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                                              PngSpeed speed = PngSpeed::Default);

// 8-bit grey and alpha of exactly width × height × 2 bytes (a white picture
// with a shape in its alpha decodes as the same RGBA). Errors:
// "灰度透明缓冲区与宽高不一致", "PNG 编码失败: <libspng text>".
Result<std::vector<uint8_t>> encode_png_gray_alpha8(std::span<const uint8_t> gray_alpha, uint32_t width,
                                                    uint32_t height, PngSpeed speed = PngSpeed::Default);

}  // namespace zv::image_utils
