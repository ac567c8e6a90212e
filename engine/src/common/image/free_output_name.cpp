/*
 * Picks output names by trying candidates in order against a test supplied by the caller, and
 * offers two checks on text and paths. Nothing is created here, so a returned name is not
 * reserved.
 */
#include "common/image/free_output_name.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>

#include "common/utf8_scalar.hpp"

namespace zv::image_utils {

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    // The scalar's length in bytes, 0 for an invalid sequence; empty text never enters the loop
    // and counts as valid.
    const size_t n = utf8_at(text, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string free_numbered_path(const std::string& folder, const std::string& stem, const std::string& ext,
                               const std::function<bool(const std::string&)>& usable) {
  const std::filesystem::path dir(folder);
  std::string candidate = (dir / (stem + ext)).string();
  if (usable(candidate)) return candidate;
  for (int n = 1; n <= 100000; ++n) {
    candidate = (dir / (stem + "_" + std::to_string(n) + ext)).string();
    if (usable(candidate)) return candidate;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return (dir / (stem + "_" + std::to_string(std::max<int64_t>(ms, 0)) + ext)).string();
}

bool output_path_taken(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, so a dangling link counts as taken, where stat would fail on
  // its missing target.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace zv::image_utils
