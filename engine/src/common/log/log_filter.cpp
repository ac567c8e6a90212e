/*
 * Turns a comma-separated spec into a default level plus a list of per-target directives, then
 * answers which level applies to a target. Parsing trims each piece and reads levels through
 * parse_level; set_target keeps one directive per target, so a later piece overrides an earlier
 * one. Lookup scans the whole list and falls back to the default when no directive covers the
 * target.
 */
#include "common/log/log_filter.hpp"

#include <algorithm>
#include <cctype>

namespace zv::log {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool covers(std::string_view directive, std::string_view target) {
  if (target.size() < directive.size() || target.substr(0, directive.size()) != directive) return false;
  return target.size() == directive.size() || target.substr(directive.size(), 2) == "::";
}

}  // namespace

// Ignores case and surrounding blanks. out is written only on success, so read it only after a
// true result.
bool parse_level(std::string_view text, Level& out) {
  std::string lower(trim(text));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::pair<std::string_view, Level> kNames[] = {
      {"off", Level::Off},   {"error", Level::Error}, {"warn", Level::Warn},
      {"info", Level::Info}, {"debug", Level::Debug}, {"trace", Level::Trace}};
  for (const auto& [name, level] : kNames) {
    if (lower == name) {
      out = level;
      return true;
    }
  }
  return false;
}

Filter Filter::parse(std::string_view spec) {
  Filter f;
  while (!spec.empty()) {
    const size_t comma = spec.find(',');
    std::string_view piece = trim(spec.substr(0, comma));
    // npos needs its own branch: npos + 1 wraps to 0, which would keep the same spec and loop
    // forever.
    spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
    if (piece.empty()) continue;
    const size_t eq = piece.find('=');
    Level level;
    if (eq == std::string_view::npos) {
      if (parse_level(piece, level)) {
        f.default_ = level;
      } else {
        f.set_target(std::string(piece), Level::Trace);  // bare target: everything
      }
    } else if (parse_level(piece.substr(eq + 1), level)) {
      f.set_target(std::string(trim(piece.substr(0, eq))), level);
    }
  }
  return f;
}

void Filter::set_target(std::string target, Level level) {
  for (auto& d : directives_) {
    if (d.target == target) {
      d.level = level;
      return;
    }
  }
  directives_.push_back({std::move(target), level});
}

Level Filter::level_for(std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    // No ties arise: two covering directives of equal length would be the same text, which
    // set_target merges.
    if (covers(d.target, target) && (!best || d.target.size() > best->target.size())) best = &d;
  }
  return best ? best->level : default_;
}

}  // namespace zv::log
