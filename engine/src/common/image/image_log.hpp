#pragma once

namespace zv::image_utils {

// Where the image reading and writing log lines go.
inline constexpr const char* kLogTarget = "zorvik_ai_native::common::image_utils";

}  // namespace zv::image_utils
