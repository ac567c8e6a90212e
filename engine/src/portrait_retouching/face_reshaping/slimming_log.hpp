#pragma once

#include <string_view>

namespace zv::face_slimming {

// Where the face slimming steps' log lines go.
inline constexpr std::string_view kLogTarget = "zorvik_ai_native::portrait_retouching::face_reshaping::face_slimming";

}  // namespace zv::face_slimming
