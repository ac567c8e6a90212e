#pragma once

// Customers' file names stay out of the info, warning and error logs; the
// debug line beside such a log carries them.

#include <string>

namespace zv::face_cluster {

// The text with every occurrence of `path` replaced by "<图片>".
inline std::string without_path(std::string text, const std::string& path) {
  if (path.empty()) return text;
  for (size_t at = 0; (at = text.find(path, at)) != std::string::npos; at += 8) text.replace(at, path.size(), "<图片>");
  return text;
}

}  // namespace zv::face_cluster
