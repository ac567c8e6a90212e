#pragma once

#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

inline constexpr uint32_t kTurboJpegMaxSide = 65500;

// Baseline JFIF JPEG of 8-bit RGB. quality is clamped to 1..100 and rounded
// half away from zero; subsampling is TurboJPEG's code (0 = 4:4:4,
// 1 = 4:2:2, 2 = 4:2:0, 3 gray, 4 = 4:4:0, 5 = 4:1:1). A side above 65,500
// is first shrunk with the Triangle filter (one warning). Errors:
// "JPEG 压缩器初始化失败: …", "JPEG 参数设置失败: …", "JPEG 压缩失败: …".
Result<std::vector<uint8_t>> encode_jpeg(const Rgb8Image& image, float quality, uint32_t subsampling);

// Sets the JFIF APP0 density of encoded JPEG bytes to dots per inch on
// each axis. Errors: "无效的 JPEG 数据", "JPEG 中未找到 JFIF APP0 段".
Status set_jfif_density(std::vector<uint8_t>& jpeg, uint16_t dpi_x, uint16_t dpi_y);

// 4:4:4 JPEG whose JFIF APP0 declares `dpi` dots per inch on both axes.
// Errors: the encoder's, "无效的 JPEG 数据", "JPEG 中未找到 JFIF APP0 段".
Result<std::vector<uint8_t>> encode_jpeg_with_dpi(const Rgb8Image& image, float quality, uint16_t dpi);

// Fits (width, height) within max_side, resamples the image to that size
// with Lanczos3 when it differs, and encodes it at 4:2:0. quality 1..100.
// A max_side of 0 is refused ("最大边长必须大于 0").
Result<std::vector<uint8_t>> resize_and_encode_jpeg(const DecodedImage& image, uint32_t width, uint32_t height,
                                                    uint32_t max_side, uint8_t quality);

// Scales (crop_width, crop_height) down to `size` on the longer side (never
// up), resamples the image exactly to that with Lanczos3 and encodes it at
// 4:2:0. A size of 0 is refused.
Result<std::vector<uint8_t>> fit_and_encode_jpeg(const DecodedImage& image, uint32_t crop_width,
                                                 uint32_t crop_height, uint32_t size, uint8_t quality);

// The quality rule of the operations: 0 -> 1, above 100 -> 100.
inline uint8_t clamp_quality(uint32_t q) { return q == 0 ? 1 : q > 100 ? 100 : uint8_t(q); }

}  // namespace zv::image_utils
