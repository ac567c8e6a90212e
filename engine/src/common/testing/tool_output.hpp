#pragma once

// Outside tools (ImageMagick, pngcheck) that read what the engine wrote, run
// through the shell from Qt-free tests and benchmarks.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace zv::testing_tools {

// The text in single quotes for the shell.
inline std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Standard output of `command`; none when it could not start or exited
// with a status other than 0.
inline std::optional<std::string> tool_output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

}  // namespace zv::testing_tools
