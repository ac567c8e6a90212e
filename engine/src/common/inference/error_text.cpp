#include "common/inference/error_text.hpp"

#include <cstdio>

namespace zv::error_text {
namespace {

constexpr std::string_view kCausedBy = "\n\nCaused by:\n";

std::string render(std::string_view message, const std::vector<std::string>& list) {
  std::string out(message);
  if (list.empty()) return out;
  out += kCausedBy;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += '\n';
    if (list.size() == 1) {
      out += "    ";
    } else {
      char idx[32];
      std::snprintf(idx, sizeof idx, "%5zu: ", i);
      out += idx;
    }
    out += list[i];
  }
  return out;
}

}  // namespace

std::string_view top_level(std::string_view text) {
  const size_t at = text.find(kCausedBy);
  return at == std::string_view::npos ? text : text.substr(0, at);
}

std::vector<std::string> causes(std::string_view text) {
  std::vector<std::string> out;
  const size_t at = text.find(kCausedBy);
  if (at == std::string_view::npos) return out;
  std::string_view rest = text.substr(at + kCausedBy.size());
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    const size_t colon = line.find(": ");
    if (line.substr(0, 4) == "    ") {
      line.remove_prefix(4);
    } else if (colon != std::string_view::npos && colon <= 5) {
      line.remove_prefix(colon + 2);
    }
    out.emplace_back(line);
  }
  return out;
}

Error with_context(std::string_view context, std::string_view cause_text) {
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
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (chars == limit) return std::string(text.substr(0, i)) + "…";
    ++chars;
  }
  return std::string(text);
}

}  // namespace zv::error_text
