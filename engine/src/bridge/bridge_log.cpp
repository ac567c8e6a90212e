#include "bridge/bridge_log.hpp"

#include "common/log/log.hpp"

namespace zv::bridge {

void log_warning(std::string_view text) {
  try {
    zv::log::warn("zorvik_ai_native::bridge", text);
  } catch (...) {
    // Logging must never turn a survived problem into a crash.
  }
}

}  // namespace zv::bridge
