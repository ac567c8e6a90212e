#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zv::image_utils {

enum class ImageFormat { Png, Jpeg, Gif, Bmp, Tiff, WebP };

std::string_view format_name(ImageFormat format);

// Magic-number sniffing over the leading bytes only (no JPEG marker search).
std::optional<ImageFormat> format_from_magic(std::span<const uint8_t> head);

// The general codec's table of file extensions.
std::optional<ImageFormat> format_from_extension(std::string_view path);

// The signature at the start of the bytes, then the 64 KiB JPEG marker
// search, then the extension; none when none names a format.
std::optional<ImageFormat> detect_image_format(std::string_view path, std::span<const uint8_t> bytes);

}  // namespace zv::image_utils
