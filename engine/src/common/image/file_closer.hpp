#pragma once

#include <cstdio>

namespace zv::image_utils {

// Closes a C file handle held by a std::unique_ptr.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace zv::image_utils
