/*
 * Filters log records by level and target and prints them to stderr, all through one process-wide
 * state behind a mutex. The state reads the environment when first used, and install_from_env()
 * reads it once more. Captures register themselves in that state, and write() feeds them before it
 * filters, so tests also see records that are not printed.
 */
#include "common/log/log.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include "common/log/log_capture.hpp"
#include "common/log/log_filter.hpp"

namespace zv::log {
namespace {

enum class Style { Auto, Always, Never };

struct Logger {
  Filter filter;
  bool colour = false;
};

Logger build_from_env() {
  Logger logger;
  const char* spec = std::getenv("ZV_LOG");
  logger.filter = Filter::parse(spec ? spec : "");
  // The default level and the GPU device layer's cap win over the
  // environment for those targets.
  logger.filter.set_default(Level::Info);
  // Taking the lower level lets the environment make this target quieter than Warn but not more
  // verbose.
  const Level hal = std::min(logger.filter.level_for(kGpuHardwareLayerTarget), Level::Warn);
  logger.filter.set_target(std::string(kGpuHardwareLayerTarget), hal);
  Style style = Style::Auto;
  if (const char* s = std::getenv("ZV_LOG_STYLE")) {
    std::string v(s);
    if (v == "always") style = Style::Always;
    if (v == "never") style = Style::Never;
  }
  // Any other ZV_LOG_STYLE value leaves Auto, which colours only when stderr is a terminal, so
  // redirected output has no escape codes.
  logger.colour = style == Style::Always || (style == Style::Auto && ::isatty(STDERR_FILENO));
  return logger;
}

struct State {
  std::mutex mu;
  Logger logger = build_from_env();
  bool installed = false;
  std::vector<testing::ScopedCapture*> captures;
  // Follows the size of captures, so that enabled() can look for one without taking the mutex.
  std::atomic<int> capture_count{0};
};

State& state() {
  // Built on the first call, so logging also works from the initialisers of other static objects.
  static State s;
  return s;
}

const char* colour_of(Level level) {
  switch (level) {
    case Level::Error: return "\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    case Level::Info: return "\x1b[32m";
    default: return "\x1b[2m";
  }
}

std::string timestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  // UTC, to match the Z at the end of the text; the _r form fills our own tm instead of a shared
  // one.
  gmtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Off: return "OFF";
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  // Reached only by a value outside the enum.
  return "?";
}

bool enabled(Level level, std::string_view target) {
  State& s = state();
  // While a capture lives, callers that ask first still build their message, whatever the filter
  // says. Trace is left to the filter even then.
  if (s.capture_count.load(std::memory_order_relaxed) > 0 && level <= Level::Debug) return true;
  std::lock_guard lock(s.mu);
  return level != Level::Off && level <= s.logger.filter.level_for(target);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (level == Level::Off) return;
  State& s = state();
  // Held through the print, so lines from several threads do not mix and no capture can go away
  // during a push.
  std::lock_guard lock(s.mu);
  for (auto* c : s.captures) c->push({level, std::string(target), std::string(message)});
  if (level > s.logger.filter.level_for(target)) return;
  const std::string ts = timestamp();
  if (s.logger.colour) {
    // The views need not end in a null, hence the explicit lengths; level_name() returns literals,
    // which do, so its data prints directly.
    std::fprintf(stderr, "[%s %s%-5s\x1b[0m %.*s] %.*s\n", ts.c_str(), colour_of(level), level_name(level).data(),
                 static_cast<int>(target.size()), target.data(), static_cast<int>(message.size()), message.data());
  } else {
    std::fprintf(stderr, "[%s %-5s %.*s] %.*s\n", ts.c_str(), level_name(level).data(),
                 static_cast<int>(target.size()), target.data(), static_cast<int>(message.size()), message.data());
  }
}

bool install_from_env() {
  State& s = state();
  std::lock_guard lock(s.mu);
  // Only the first call takes effect; later ones return false and keep the logger as it is.
  if (s.installed) return false;
  s.logger = build_from_env();
  s.installed = true;
  return true;
}

namespace testing {

struct ScopedCapture::Impl {
  mutable std::mutex mu;
  std::vector<Record> records;
};

ScopedCapture::ScopedCapture() : impl_(new Impl) {
  State& s = state();
  std::lock_guard lock(s.mu);
  // The state keeps the bare address, so the capture must stay in place until its destructor
  // removes it.
  s.captures.push_back(this);
  s.capture_count.fetch_add(1);
}

ScopedCapture::~ScopedCapture() {
  {
    // Removal waits for a write in progress, and later writes no longer find this capture. Only
    // then may impl_ be deleted, which is why the lock ends with this block.
    State& s = state();
    std::lock_guard lock(s.mu);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
    s.capture_count.fetch_sub(1);
  }
  delete impl_;
}

void ScopedCapture::push(Record record) {
  // Taken while write() holds the state's mutex, so nothing that holds this one may log, or the
  // thread would deadlock.
  std::lock_guard lock(impl_->mu);
  impl_->records.push_back(std::move(record));
}

std::vector<Record> ScopedCapture::records() const {
  std::lock_guard lock(impl_->mu);
  // A copy made under the lock, so the caller can go through it while other threads keep logging.
  return impl_->records;
}

size_t ScopedCapture::count(std::string_view needle) const {
  std::lock_guard lock(impl_->mu);
  return static_cast<size_t>(std::count_if(impl_->records.begin(), impl_->records.end(), [&](const Record& r) {
    // Matches anywhere in the message; an empty needle counts every record.
    return r.message.find(needle) != std::string::npos;
  }));
}

size_t ScopedCapture::count(Level level, std::string_view needle) const {
  std::lock_guard lock(impl_->mu);
  return static_cast<size_t>(std::count_if(impl_->records.begin(), impl_->records.end(), [&](const Record& r) {
    return r.level == level && r.message.find(needle) != std::string::npos;
  }));
}

void ScopedCapture::clear() {
  std::lock_guard lock(impl_->mu);
  impl_->records.clear();
}

}  // namespace testing
}  // namespace zv::log
