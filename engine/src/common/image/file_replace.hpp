#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/result.hpp"

namespace zv::image_utils {

// Writes `bytes` to a fresh temporary file beside `path` and renames it over
// `path`, so a failed write leaves an earlier file at `path` untouched and no
// partial file behind. A new file gets 0666 less the umask; a replaced one
// keeps its mode. The error is the operating system's text only (callers add
// their own wording and the path).
Status replace_file_contents(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace zv::image_utils
