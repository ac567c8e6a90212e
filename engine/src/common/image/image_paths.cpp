/*
 * Classifies paths by the text of their last component, without touching the file system.
 * file_extension cuts the extension out, and the two predicates lower-case its result before
 * comparing, so a path with no usable extension fails both.
 */
#include "common/image/image_paths.hpp"

#include <array>
#include <cstdint>
#include "zorvik/bridge/wire_codec.hpp"

namespace zv::image_utils {

namespace {

constexpr std::array<std::string_view, 40> kRawExtensions = {
    "3fr", "ari", "arw", "bay", "cap", "cr2", "cr3", "crw", "cs1", "dc2", "dcr", "dcs", "dng", "drf",
    "erf", "fff", "iiq", "k25", "kdc", "mef", "mdc", "mfw", "mos", "mrw", "nef", "nrw", "orf", "pef",
    "ptx", "pxn", "r3d", "raf", "raw", "rdc", "rw2", "rwl", "sr2", "srf", "srw", "x3f"};

inline bool is_separator(char c) { return c == '/' || c == '\\'; }

// Changes A to Z only, so the bytes of multi-byte UTF-8 characters pass through untouched.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

}  // namespace

std::optional<std::string> file_extension(std::string_view path) {
  // For "dir/a.jpg//" end stops after "g" and start after "dir/", which leaves "a.jpg".
  size_t end = path.size();
  while (end > 0 && is_separator(path[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !is_separator(path[start - 1])) --start;
  const std::string_view name = path.substr(start, end - start);
  if (name.empty() || name == "..") return std::nullopt;
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // Only the text after the last dot counts: "a.tar.gz" gives "gz". "photo." gives an empty
  // string, which is not the same result as none.
  const std::string_view ext = name.substr(dot + 1);
  if (!wire::is_valid_utf8(ext)) return std::nullopt;
  return std::string(ext);
}

bool has_jpeg_extension(std::string_view path) {
  const auto ext = file_extension(path);
  if (!ext) return false;
  const std::string lower = ascii_lower(*ext);
  return lower == "jpg" || lower == "jpeg";
}

bool is_camera_raw_path(std::string_view path) {
  const auto ext = file_extension(path);
  if (!ext || ext->empty()) return false;
  const std::string lower = ascii_lower(*ext);
  for (std::string_view entry : kRawExtensions)
    if (lower == entry) return true;
  return false;
}

}  // namespace zv::image_utils
