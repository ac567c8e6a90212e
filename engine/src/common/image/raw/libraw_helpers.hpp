#pragma once

#include <libraw/libraw.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace zv::libraw_helpers {

// A LibRaw result code other than success, with its kind's name.
struct LibRawError {
  int code = 0;
  std::string_view name() const;
  // "libraw error: <name>"
  std::string text() const;
};

std::string_view error_kind_name(int code);

struct HandleCloser {
  void operator()(libraw_data_t* h) const { if (h) libraw_close(h); }
};
using RawHandle = std::unique_ptr<libraw_data_t, HandleCloser>;

// Creates a processor and opens the file (UTF-8 path). On failure nothing
// stays open; a processor that cannot be created fails as Unknown.
struct OpenResult {
  RawHandle handle;
  LibRawError error;
  bool ok() const { return handle != nullptr; }
};
OpenResult open_file(const std::string& path);

// Limits raw-data memory to 1024 MB, then unpacks. Code 0 is success.
int unpack(libraw_data_t* handle);

}  // namespace zv::libraw_helpers
