#pragma once

#include <string>
#include <string_view>

namespace zv::text {

// Strips Unicode white space (ASCII spaces and controls, NBSP, the U+2000
// spaces, line and paragraph separators, U+3000 and friends) at both ends.
inline std::string trim_unicode(std::string_view s) {
  auto ws_len_front = [](std::string_view t) -> size_t {
    if (t.empty()) return 0;
    const auto c = static_cast<unsigned char>(t[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    static constexpr std::string_view kMulti[] = {
        "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
        "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
        "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (auto m : kMulti) {
      if (t.substr(0, m.size()) == m) return m.size();
    }
    return 0;
  };
  auto ws_len_back = [&](std::string_view t) -> size_t {
    for (size_t n = 1; n <= 3 && n <= t.size(); ++n) {
      const std::string_view tail = t.substr(t.size() - n);
      if (ws_len_front(tail) == n) return n;
    }
    return 0;
  };
  while (size_t n = ws_len_front(s)) s.remove_prefix(n);
  while (size_t n = ws_len_back(s)) s.remove_suffix(n);
  return std::string(s);
}

}  // namespace zv::text
