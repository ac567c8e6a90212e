#include "common/system/system_info.hpp"

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "common/log/log.hpp"

namespace zv::system {

namespace {

// The processors this process may run on; empty when the system does not say.
cpu_set_t allowed_processors(bool& known) {
  cpu_set_t set;
  CPU_ZERO(&set);
  known = ::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0;
  return set;
}

}  // namespace

unsigned logical_processor_count() {
  bool known = false;
  const cpu_set_t set = allowed_processors(known);
  if (known) return static_cast<unsigned>(CPU_COUNT(&set));
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

unsigned physical_core_count() {
  // Distinct (package, core) pairs of the processor table, among the
  // processors the process may run on: a process confined to some cores
  // gains nothing from more threads than those.
  bool known = false;
  const cpu_set_t set = allowed_processors(known);
  std::ifstream in("/proc/cpuinfo");
  std::set<std::pair<std::string, std::string>> cores;
  std::string line, package = "0";
  int processor = -1;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
    std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
    if (key == "processor") processor = std::atoi(value.c_str());
    if (key == "physical id") package = value;
    const bool allowed = !known || (processor >= 0 && processor < CPU_SETSIZE && CPU_ISSET(processor, &set));
    if (key == "core id" && allowed) cores.emplace(package, value);
  }
  return cores.empty() ? logical_processor_count() : static_cast<unsigned>(cores.size());
}

std::string physical_memory_line(uint64_t bytes) { return "物理总内存: " + std::to_string(bytes / 1048576) + " MB"; }

uint64_t total_physical_memory() {
  static const uint64_t total = [] {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    const uint64_t bytes = pages > 0 && page_size > 0 ? static_cast<uint64_t>(pages) * page_size : 0;
    log::info("zorvik_ai_native::common::system", physical_memory_line(bytes));
    return bytes;
  }();
  return total;
}

}  // namespace zv::system
