#pragma once

// Output names that never replace a file: "stem.ext", then "stem_1.ext" up
// to "stem_100000.ext", then the milliseconds since 1970 in place of the
// number (taken unchecked).

#include <functional>
#include <string>
#include <string_view>

namespace zv::image_utils {

// True when every byte sequence of `text` is a valid UTF-8 scalar.
bool is_valid_utf8(std::string_view text);

// `usable` says whether a candidate path may be taken; `ext` has its dot.
std::string free_numbered_path(const std::string& folder, const std::string& stem, const std::string& ext,
                               const std::function<bool(const std::string&)>& usable);

// Whether anything exists at the path (a file, a folder, a dangling link).
bool output_path_taken(const std::string& path);

}  // namespace zv::image_utils
