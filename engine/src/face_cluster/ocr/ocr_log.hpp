#pragma once

#include <string_view>

namespace zv::ocr {

// Where the text recognition's log lines go.
inline constexpr std::string_view kLogTarget = "zorvik_ai_native::face_cluster::ocr";

}  // namespace zv::ocr
