#pragma once

#include <cstdint>
#include <string>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

// TurboJPEG scaled decode (1/8, 1/4, 1/2 or 1, the coarsest keeping at
// least max_side on the longer stored side), colour managed, oriented, then
// resampled with Lanczos3 exactly to fit_size_within(logical size, max_side).
// Errors: "RAW 不可用 TurboJPEG", "无损 JPEG 不可用 TurboJPEG 缩放解码",
// "TurboJPEG RGB 缓冲区与宽高不一致", TurboJPEG's text, the read and colour texts.
Result<DecodedImage> decode_jpeg_scaled(const std::string& path, uint32_t logical_width, uint32_t logical_height,
                                        uint32_t max_side);
// The same decode resampled to exactly width x height (the upright size
// a caller's own rounding gave) instead of fit_size_within's.
Result<DecodedImage> decode_jpeg_scaled_to(const std::string& path, uint32_t max_side, uint32_t width, uint32_t height);

// The TurboJPEG decode at the coarsest scale (1/8, 1/4, 1/2 or 1) whose
// longer stored side still reaches min_side, colour managed and oriented,
// with no resampling after: the DCT's own reduction, as cheap as a decode
// gets. Errors as decode_jpeg_scaled_to's.
Result<DecodedImage> decode_jpeg_at_least(const std::string& path, uint32_t min_side);

// Decodes no larger than max_side on the longer side: RAW through LibRaw,
// JPEG-named files through the scaled decode (falling back to the full
// decode), everything else fully decoded then reduced with Lanczos3.
// A max_side of 0 is refused ("最大边长必须大于 0").
Result<DecodedImage> open_image_within(const std::string& path, uint32_t max_side);

// The image itself when its longer side is at most 4096, else a Lanczos3
// reduction to 4096.
DecodedImage fit_within_4096(DecodedImage image);

// Scale denominator d in {8, 4, 2, 1}: the largest whose ceil(side / d)
// still reaches `target`.
uint32_t choose_scale_denominator(uint32_t longest_side, uint32_t target);

}  // namespace zv::image_utils
