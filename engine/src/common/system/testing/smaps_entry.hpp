#pragma once

// A line of /proc/self/smaps for the mapping holding an address: a test's
// view of how the kernel backs it.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace zv::testing_support {

// The line starting with `field` ("VmFlags:", "AnonHugePages:") in the
// entry of the mapping holding `p`; "" when no mapping holds it.
inline std::string smaps_line_at(const void* p, std::string_view field) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    if (std::istringstream(line) >> std::hex >> from >> dash >> to && dash == '-') {
      inside = at >= from && at < to;
    } else if (inside && line.rfind(field, 0) == 0) {
      return line;
    }
  }
  return "";
}

}  // namespace zv::testing_support
