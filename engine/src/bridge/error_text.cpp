/*
 * Copies the message, then appends each cause behind its lead, passing the matching indent down
 * for line breaks inside the cause.
 */
#include "bridge/error_text.hpp"

#include <cstdio>

namespace zv::bridge_codec {
namespace {

void append_indented(std::string& out, std::string_view text, std::string_view continuation) {
  for (char c : text) {
    out.push_back(c);
    if (c == '\n') out.append(continuation);
  }
}

}  // namespace

std::string engine_exception_text(std::string_view message, const std::vector<std::string>& causes) {
  std::string out(message);
  if (causes.empty()) return out;
  out.append("\n\nCaused by:");
  const bool numbered = causes.size() > 1;
  for (std::size_t i = 0; i < causes.size(); ++i) {
    out.push_back('\n');
    if (numbered) {
      char lead[32];
      // Five columns, the colon and the space make seven characters, the width of the continuation
      // indent below; index 0 gives four spaces and "0: ".
      std::snprintf(lead, sizeof lead, "%5zu: ", i);
      out.append(lead);
      append_indented(out, causes[i], "       ");
    } else {
      out.append("    ");
      append_indented(out, causes[i], "    ");
    }
  }
  return out;
}

}  // namespace zv::bridge_codec
