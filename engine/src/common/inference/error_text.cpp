/*
 * Writes and parses error texts that carry their causes inside the message string itself.
 * with_context splits the wrapped text with top_level and causes, then renders one flat list,
 * outermost cause first, so wrapping again renumbers the list instead of nesting it. The parsing
 * therefore has to match the layout that engine_exception_text produces.
 */
#include "common/inference/error_text.hpp"

#include "bridge/error_text.hpp"

namespace zv::error_text {
namespace {

constexpr std::string_view kCausedBy = "\n\nCaused by:\n";

std::string render(std::string_view message, const std::vector<std::string>& list) {
  return bridge_codec::engine_exception_text(message, list);
}

}  // namespace

std::string_view top_level(std::string_view text) {
  const size_t at = text.find(kCausedBy);
  return at == std::string_view::npos ? text : text.substr(0, at);
}

// Reads back what engine_exception_text wrote: one cause per line, further
// lines of a cause indented by four spaces (single cause) or seven
// (numbered causes).
std::vector<std::string> causes(std::string_view text) {
  std::vector<std::string> out;
  const size_t at = text.find(kCausedBy);
  if (at == std::string_view::npos) return out;
  std::string_view rest = text.substr(at + kCausedBy.size());
  // A single cause has no number, so the first line alone decides how all the following ones are
  // read.
  const bool numbered = rest.substr(0, 7) == "    0: ";
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (numbered) {
      // Seven spaces match the width of "    0: ", so this line belongs to the cause before it.
      if (line.substr(0, 7) == "       " && !out.empty()) {
        out.back().append("\n").append(line.substr(7));
        continue;
      }
      const size_t colon = line.find(": ");
      // In "    0: B1" the colon is at 5 and seven characters go. The limit keeps a colon further
      // along, inside the cause's own words, from being taken for the number's.
      if (colon != std::string_view::npos && colon <= 5) line.remove_prefix(colon + 2);
      out.emplace_back(line);
    } else {
      if (line.substr(0, 4) == "    ") line.remove_prefix(4);
      if (out.empty()) {
        out.emplace_back(line);
      } else {
        out.back().append("\n").append(line);
      }
    }
  }
  return out;
}

Error with_context(std::string_view context, std::string_view cause_text) {
  // Wrapping a text B that was caused by C gives the list {B, C}, not one cause with a second
  // marker inside it.
  std::vector<std::string> list{std::string(top_level(cause_text))};
  for (auto& c : causes(cause_text)) list.push_back(std::move(c));
  return make_error(render(context, list));
}

Error with_context(std::string_view context, const Error& cause) {
  return with_context(context, std::string_view(cause.message));
}

std::string chain(std::string_view text) {
  std::string out(top_level(text));
  for (const auto& c : causes(text)) out += ": " + c;
  return out;
}

std::string truncate_chars(std::string_view text, size_t limit) {
  size_t chars = 0;
  // Counts the first byte of each UTF-8 sequence, so a cut never lands inside a character. The cut
  // waits for the character after the limit: a text of exactly `limit` characters comes back
  // whole.
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (chars == limit) return std::string(text.substr(0, i)) + "…";
    ++chars;
  }
  return std::string(text);
}

}  // namespace zv::error_text
