#pragma once

#include <chrono>
#include <string>

namespace zv::warp {

using WarpClock = std::chrono::steady_clock;

// Whole milliseconds since `start`, as the warp log lines print them.
inline std::string ms_since(WarpClock::time_point start) {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(WarpClock::now() - start).count());
}

}  // namespace zv::warp
