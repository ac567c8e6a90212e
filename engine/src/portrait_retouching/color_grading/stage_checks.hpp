#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace zv::color_grading {

// Error "<stage>: data holds N values, width × height × 3 needs M" when an
// interleaved frame's length does not match its size.
inline Status check_frame(std::string_view stage, std::size_t length, uint32_t width, uint32_t height) {
  const std::size_t need = std::size_t(width) * height * 3;
  if (length == need) return ok_status();
  return make_error(std::string(stage) + ": data holds " + std::to_string(length) + " values, width × height × 3 needs " +
                    std::to_string(need));
}

// Error "<stage>: plane holds N values, width × height needs M".
inline Status check_plane(std::string_view stage, std::size_t length, uint32_t width, uint32_t height) {
  const std::size_t need = std::size_t(width) * height;
  if (length == need) return ok_status();
  return make_error(std::string(stage) + ": plane holds " + std::to_string(length) + " values, width × height needs " +
                    std::to_string(need));
}

// True when any value has |v| >= 1e-5 (the inclusive stage tests).
template <typename... T>
bool any_at_least(T... v) {
  return ((std::abs(float(v)) >= 1e-5f) || ...);
}
// True when any value has |v| > 1e-5 (the strict stage tests).
template <typename... T>
bool any_above(T... v) {
  return ((std::abs(float(v)) > 1e-5f) || ...);
}

}  // namespace zv::color_grading
