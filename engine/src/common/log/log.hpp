#pragma once

// Engine logger.
//
// Usage:
//   #include "common/log/log.hpp"
//   ZV_LOG_INFO("zorvik_ai_native::face_cluster::service", "[session] 开始: " + path);
//   zv::log::warn(kTarget, "[gpu] ...");          // same, without the macro
//   if (zv::log::enabled(zv::log::Level::Debug, kTarget)) { ...expensive text... }
//
// Targets are module paths ("zorvik_ai_native::common::model_registry"); a
// filter directive for a target also covers every target below it.
//
// Environment (read once, when the logger is first used or installed):
//   ZV_LOG        filter, "warn" or "info,zorvik_ai_native::common=debug";
//                 the default level stays Info whatever the bare level says,
//                 per-target directives apply as written.
//   ZV_LOG_STYLE  "auto" (colour on a terminal), "always", "never".
//
// Tests capture lines with zv::log::testing::ScopedCapture (log_capture.hpp).

#include <string>
#include <string_view>

namespace zv::log {

enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// Target of the GPU compute abstraction's device layer; capped at Warn.
inline constexpr std::string_view kGpuHardwareLayerTarget =
    "zorvik_ai_native::portrait_retouching::gpu::hal";

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }
inline void debug(std::string_view target, std::string_view message) { write(Level::Debug, target, message); }

// Builds the logger from ZV_LOG / ZV_LOG_STYLE and installs it. Returns false
// (and keeps the installed one) when a logger is already in place.
bool install_from_env();

std::string_view level_name(Level level);

}  // namespace zv::log

#define ZV_LOG_AT(level, target, message)                             \
  do {                                                                \
    if (::zv::log::enabled((level), (target)))                        \
      ::zv::log::write((level), (target), (message));                 \
  } while (0)
#define ZV_LOG_ERROR(target, message) ZV_LOG_AT(::zv::log::Level::Error, target, message)
#define ZV_LOG_WARN(target, message) ZV_LOG_AT(::zv::log::Level::Warn, target, message)
#define ZV_LOG_INFO(target, message) ZV_LOG_AT(::zv::log::Level::Info, target, message)
#define ZV_LOG_DEBUG(target, message) ZV_LOG_AT(::zv::log::Level::Debug, target, message)
