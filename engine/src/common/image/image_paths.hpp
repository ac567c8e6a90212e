#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv::image_utils {

// The extension of the path's last component, as the decoders see it:
// trailing separators ignored, none for "..", a name without a dot, a name
// whose only dot is its first character, or invalid UTF-8.
std::optional<std::string> file_extension(std::string_view path);

// True for "jpg" / "jpeg" in any ASCII case.
bool has_jpeg_extension(std::string_view path);

// True when the extension, ASCII-lower-cased, is one of the 40 camera RAW
// extensions. Reads nothing from disk.
bool is_camera_raw_path(std::string_view path);

}  // namespace zv::image_utils
