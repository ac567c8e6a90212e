#pragma once

// Test-only: collects every record written while it lives (all levels down
// to Debug, whatever the filter says), on any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/log/log.hpp"

namespace zv::log::testing {

struct Record {
  Level level;
  std::string target;
  std::string message;
};

class ScopedCapture {
 public:
  ScopedCapture();
  ~ScopedCapture();
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;

  std::vector<Record> records() const;
  // Records whose message contains `needle` (optionally at one level).
  size_t count(std::string_view needle) const;
  size_t count(Level level, std::string_view needle) const;
  bool contains(std::string_view needle) const { return count(needle) > 0; }
  void clear();

  // Internal: called by the logger.
  void push(Record record);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace zv::log::testing
