#pragma once

// Engine error texts with a chain of causes, laid out as the bridge shows
// them: the message, an empty line, "Caused by:" and the causes.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace zv::error_text {

// "context" caused by `cause` (itself possibly a chained text).
Error with_context(std::string_view context, const Error& cause);
Error with_context(std::string_view context, std::string_view cause_text);

// The error's own text, without the texts of the errors it wraps.
std::string_view top_level(std::string_view text);
// Message and causes on one line, each cause after ": " (for log lines).
std::string chain(std::string_view text);
std::vector<std::string> causes(std::string_view text);

// First `limit` Unicode scalar values, then "…" when anything was cut.
std::string truncate_chars(std::string_view text, size_t limit);

}  // namespace zv::error_text
