#pragma once

// The file output of an export: JPEG (4:4:4) with the source's EXIF, or PNG,
// written through a temporary file renamed into place, so a failed export
// never destroys an earlier file of the same name.

#include <cstdint>
#include <string>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::retouch_export {

enum class ExportFormat { Jpeg, Png };

// PNG when the output's extension (lower-cased) is "png"; JPEG otherwise,
// also for "tif" or no extension.
ExportFormat export_format(const std::string& output_path);

// The path written: for JPEG a camera RAW extension becomes "jpg"; else the
// output path itself.
std::string export_final_path(const std::string& output_path);

// Writes `image` and returns the final path. JPEG quality: 0 -> 1, above 100
// -> 100. The JPEG carries the source's EXIF rebuilt for an upright sRGB
// image, with the size tags replaced only when the final size differs from
// the working size (a photo only reduced by the long-side limit keeps the
// source's); an EXIF that cannot be read or rebuilt is a Warn
// "写入EXIF元数据失败: …" and the JPEG is written without it. Errors: the
// encoder's, "无法写入文件 <final>: …" (JPEG), "无法保存图像 <final>: …" (PNG).
Result<std::string> write_export_file(const Rgb8Image& image, const std::string& source_path,
                                      const std::string& output_path, uint32_t jpeg_quality,
                                      uint32_t working_width, uint32_t working_height);

}  // namespace zv::retouch_export
