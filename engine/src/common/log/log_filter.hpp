#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/log/log.hpp"

namespace zv::log {

// Level filter by target. A directive for "a::b" covers "a::b" and
// "a::b::c", not "a::bc"; the longest matching directive wins.
class Filter {
 public:
  // "warn", "info,zorvik_ai_native::common=debug", "a::b=off". Unknown
  // pieces are skipped so a typo never silences the engine.
  static Filter parse(std::string_view spec);

  void set_default(Level level) { default_ = level; }
  void set_target(std::string target, Level level);
  Level default_level() const { return default_; }
  Level level_for(std::string_view target) const;

 private:
  struct Directive {
    std::string target;
    Level level;
  };
  Level default_ = Level::Info;
  std::vector<Directive> directives_;
};

bool parse_level(std::string_view text, Level& out);

}  // namespace zv::log
