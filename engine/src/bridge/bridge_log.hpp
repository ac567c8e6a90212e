#pragma once

#include <string_view>

namespace zv::bridge {

// Warnings of the bridge (dropped posts, contract breaks it survives) under
// the log target zorvik_ai_native::bridge. Never throws.
void log_warning(std::string_view text);

}  // namespace zv::bridge
