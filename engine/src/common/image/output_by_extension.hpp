#pragma once

// The export rule of the restoration and enlargement operations: a PNG when
// the output path's lower-case extension is "png", JPEG bytes at 4:4:4
// otherwise, whatever the extension says.

#include <cstdint>
#include <string>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

// "png" for a png extension in any case; otherwise the lower-case
// extension, "jpg" when there is none.
std::string output_format_key(const std::string& output_path);

// Which text a failed JPEG write gets: "无法写入文件 <path>: …" or the
// PNG's "无法保存图像 <path>: …".
enum class JpegWriteFailure { WriteFile, SaveImage };

// Writes `image` by the key of `output_path` and returns the key. Errors:
// "无法保存图像 <path>: …" for the PNG, the encoder's text or the write
// failure's text for the JPEG. Quality 0 is read as 1, above 100 as 100.
Result<std::string> write_png_or_jpeg(const Rgb8Image& image, const std::string& output_path, uint32_t quality,
                                      JpegWriteFailure failure = JpegWriteFailure::WriteFile);

}  // namespace zv::image_utils
