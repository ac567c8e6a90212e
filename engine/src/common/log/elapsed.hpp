#pragma once

#include <chrono>
#include <string>

namespace zv {

// Whole milliseconds since `start`.
inline long long elapsed_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The same, as log lines print it.
inline std::string ms_since(std::chrono::steady_clock::time_point start) { return std::to_string(elapsed_ms(start)); }

}  // namespace zv
