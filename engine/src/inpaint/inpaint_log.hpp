/*
 * Holds the log target that the inpaint sources write under.
 */
#pragma once

#include <string_view>

namespace zv::inpaint {

inline constexpr std::string_view kInpaintLogTarget = "zorvik_ai_native::inpaint::service";

}  // namespace zv::inpaint
