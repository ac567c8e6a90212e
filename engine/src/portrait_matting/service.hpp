#pragma once

// The matting runs that end in files or JPEG bytes: the run of one image
// file (model, size, memory guard, decode, inference, postprocess, render),
// the matting to a PNG or JPEG file, the ID-photo JPEG with its print
// resolution, and the tile rendered from a cut-out the application holds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/arg_bytes.hpp"
#include "common/image/decoded_image.hpp"
#include "common/image/file_replace.hpp"
#include "common/result.hpp"
#include "portrait_matting/print_resolution.hpp"
#include "portrait_matting/render.hpp"

namespace zv::portrait_matting {

inline constexpr const char* kMattingCompletedText = "Portrait matting completed";

// One image file to its finished ID-photo picture. Errors, from the step
// that failed: "人像抠图模型未加载", the size probe's and the decoder's texts,
// the memory guard's, the inference's.
Result<Rgb8Image> run_portrait_matting(const std::string& image_path, std::optional<float> edge_adjust,
                                       const MattingRender& options);

// The picture resampled (Lanczos3) to width x height (0 taken as 1) and
// encoded 4:4:4 at min(quality, 100) with `dpi` (0 -> 1, at most 65535) in
// its JFIF header. Errors: the size limit, the encoder's texts.
Result<std::vector<uint8_t>> encode_jpeg_with_dpi(Rgb8Image picture, uint32_t width, uint32_t height,
                                                  uint32_t quality, uint32_t dpi);

// Operation 94: a transparent PNG without a complete background colour, a
// JPEG over the background with one. With a printed size the file declares
// the resolution that prints its pixels at that size (print_resolution.hpp). Errors besides the run's: "带背景时请使用
// .jpg 扩展名", "无背景时请使用 .png 扩展名", "无法保存图像 <path>: <cause>".
Result<std::string> portrait_matting_image(const std::string& image_path, const std::string& output_path,
                                           uint32_t jpeg_quality, std::optional<float> edge_adjust,
                                           const MattingRender& options, const PrintSize& print = {});

// Operation 97: the run of one image as JPEG bytes of out_width x out_height.
Result<std::vector<uint8_t>> portrait_matting_render_bytes(const std::string& image_path, uint32_t jpeg_quality,
                                                           std::optional<float> edge_adjust,
                                                           const MattingRender& options, uint32_t out_width,
                                                           uint32_t out_height, uint32_t dpi);

// Operation 98, the cut-out read where it lies. Errors: "预览 RGBA 尺寸无效",
// "预览 RGBA 尺寸溢出", "预览 RGBA 字节长度不匹配", the size limit, the encoder's.
Result<std::vector<uint8_t>> portrait_matting_render_id_photo_tile_jpeg_from_rgba(
    const bridge::ArgBytes& rgba, uint32_t width, uint32_t height, uint32_t jpeg_quality,
    const MattingRender& options, uint32_t out_width, uint32_t out_height, uint32_t dpi);

// The JFIF density of a requested dpi: 0 -> 1, at most 65535.
inline uint16_t jfif_density(uint32_t dpi) { return uint16_t(dpi == 0 ? 1 : dpi > 65535 ? 65535 : dpi); }

using image_utils::save_image_error;

}  // namespace zv::portrait_matting
