#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::bridge_codec {

// The text of an EngineException: the message and, when there are causes
// (nearest first), an empty line, "Caused by:" and one line per cause: four
// spaces of indent for a single cause, the index right-aligned in five
// columns and ": " for several; further lines of a cause are indented by four
// or seven spaces. No trailing line feed.
std::string engine_exception_text(std::string_view message, const std::vector<std::string>& causes = {});

}  // namespace zv::bridge_codec
