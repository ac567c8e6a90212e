/*
 * Turns an output path into a format key, and encodes and saves a picture by that key. The key
 * alone picks the encoder: "png" takes the fast PNG path, and any other key takes the JPEG path.
 * The file is replaced only after encoding has succeeded, and the key goes back to the caller on
 * success.
 */
#include "common/image/output_by_extension.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/image/file_replace.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/png_encode.hpp"

namespace zv::image_utils {

std::string output_format_key(const std::string& output_path) {
  std::string e = std::filesystem::path(output_path).extension().string();
  // extension() keeps its dot, so a size of 1 is a bare trailing dot: "photo" and "photo." both
  // give "jpg", while "a.PNG" goes on to give "png".
  if (e.size() <= 1) return "jpg";
  e.erase(0, 1);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // non-ASCII path bytes can be as plain char.
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return e;
}

Result<std::string> write_png_or_jpeg(const Rgb8Image& image, const std::string& output_path, uint32_t quality,
                                      JpegWriteFailure failure) {
  std::string key = output_format_key(output_path);
  if (key == "png") {
    // Whole photos, often enlarged: zlib's default level on one thread kept
    // the user waiting seconds, for a somewhat smaller file.
    auto png = encode_png_rgb8(image, PngSpeed::Fast);
    if (!png) return save_image_error(output_path, png.message());
    if (Status s = replace_file_contents(output_path, *png); !s.ok()) return save_image_error(output_path, s.message());
    return key;
  }
  auto jpeg = encode_jpeg(image, float(clamp_quality(quality)), 0);
  if (!jpeg) return jpeg.error();
  if (Status s = replace_file_contents(output_path, *jpeg); !s.ok()) {
    return failure == JpegWriteFailure::SaveImage ? save_image_error(output_path, s.message())
                                                  : write_file_error(output_path, s.message());
  }
  return key;
}

}  // namespace zv::image_utils
