/*
 * Tells an image's format from its bytes or, failing that, from its name. detect_image_format puts
 * the clues in order of trust: a signature at the start, then a JPEG marker further in, then the
 * extension. The two lookups it draws on can also be called separately, and an empty result means
 * the format is unknown.
 */
#include "common/image/image_format.hpp"

#include <cstring>

#include "common/image/file_bytes.hpp"
#include "common/image/image_paths.hpp"

namespace zv::image_utils {

std::string_view format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Gif: return "GIF";
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::Tiff: return "TIFF";
    case ImageFormat::WebP: return "WebP";
  }
  return "?";
}

// Each test checks the length before it touches the bytes, so a short or empty span yields no
// format.
std::optional<ImageFormat> format_from_magic(std::span<const uint8_t> b) {
  static constexpr uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  const size_t n = b.size();
  if (n >= 8 && std::memcmp(b.data(), kPng, 8) == 0) return ImageFormat::Png;
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xD8) return ImageFormat::Jpeg;
  if (n > 5 && (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0))
    return ImageFormat::Gif;
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return ImageFormat::Bmp;
  if (n > 3 && ((b[0] == 0x49 && b[1] == 0x49 && b[2] == 0x2A && b[3] == 0x00) ||
                (b[0] == 0x4D && b[1] == 0x4D && b[2] == 0x00 && b[3] == 0x2A)))
    return ImageFormat::Tiff;
  // RIFF also opens other kinds of file, so the name at offset 8 must match too; bytes 4 to 7 hold
  // a size and are skipped.
  if (n > 11 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0)
    return ImageFormat::WebP;
  return std::nullopt;
}

std::optional<ImageFormat> format_from_extension(std::string_view path) {
  auto ext = file_extension(path);
  if (!ext) return std::nullopt;
  for (char& c : *ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (*ext == "png") return ImageFormat::Png;
  if (*ext == "jpg" || *ext == "jpeg" || *ext == "jpe" || *ext == "jfif") return ImageFormat::Jpeg;
  if (*ext == "gif") return ImageFormat::Gif;
  if (*ext == "bmp") return ImageFormat::Bmp;
  if (*ext == "tif" || *ext == "tiff") return ImageFormat::Tiff;
  if (*ext == "webp") return ImageFormat::WebP;
  return std::nullopt;
}

std::optional<ImageFormat> detect_image_format(std::string_view path, std::span<const uint8_t> bytes) {
  // Signatures at the start come before the JPEG marker search.
  if (auto magic = format_from_magic(bytes)) return magic;
  // A JPEG with junk in front is still reported as JPEG, even if it is named photo.png.
  if (find_jpeg_soi(bytes)) return ImageFormat::Jpeg;
  return format_from_extension(path);
}

}  // namespace zv::image_utils
