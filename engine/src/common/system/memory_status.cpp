/*
 * Works out how many bytes the process can still take by reading small kernel text files and
 * keeping the smallest figure. The public entry point copies the file locations, reads the
 * machine-wide figure, walks the cgroup tree for the tightest limit, and then applies the
 * environment cap. The parsers take text rather than paths, so they can be checked without files.
 * An empty optional means "no figure" throughout and turns into 0 only at the very end.
 */
#include "common/system/memory_status.hpp"

#include <algorithm>
#include <cstdlib>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

#include "common/system/resident_memory.hpp"

namespace zv::system {

namespace {

std::mutex& files_mutex() {
  static std::mutex m;
  return m;
}

std::optional<MemoryStatusFiles>& override_files() {
  static std::optional<MemoryStatusFiles> f;
  return f;
}

// Returns a copy, so the lock is not held while the files are read.
MemoryStatusFiles current_files() {
  std::lock_guard<std::mutex> lock(files_mutex());
  return override_files().value_or(MemoryStatusFiles{});
}

std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // For " 12\n" first is 1 and the last kept index is 2, giving a length of 2.
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<uint64_t> parse_u64(std::string_view s) {
  s = trimmed(s);
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first non-digit, so "2g" parses as 2 but fails the end check; "max"
  // and "-5" fail outright.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// The unified (v2) group path of the process, "/" at the root; none on a
// machine with only v1 hierarchies.
std::optional<std::string> unified_group(std::string_view self_cgroup) {
  std::istringstream lines{std::string(self_cgroup)};
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  }
  return std::nullopt;
}

// The smallest room of the group and its ancestors up to the mount.
std::optional<uint64_t> cgroup_room(const MemoryStatusFiles& files) {
  const auto self = read_text(files.self_cgroup);
  if (!self) return std::nullopt;
  auto group = unified_group(*self);
  if (!group) return std::nullopt;
  std::string path = std::string(trimmed(*group));
  std::optional<uint64_t> room;
  for (;;) {
    // The root adds nothing, so the mount's own files are read without a doubled slash.
    const std::string dir = files.cgroup_mount + (path == "/" ? "" : path);
    const auto max = read_text(dir + "/memory.max");
    const auto current = read_text(dir + "/memory.current");
    if (max && current) {
      // A level with no limit or a missing file is skipped, and the walk still goes on to its
      // parents.
      if (auto r = cgroup_room_bytes(*max, *current)) room = room ? std::min(*room, *r) : *r;
    }
    if (path.empty() || path == "/") break;
    const auto slash = path.find_last_of('/');
    // "/box/app" becomes "/box", then "/", which is read once before the loop ends.
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  return room;
}

}  // namespace

std::optional<uint64_t> meminfo_available_bytes(std::string_view meminfo) {
  std::istringstream in{std::string(meminfo)};
  std::string key, unit;
  uint64_t kib = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    if (!(words >> key >> kib)) continue;
    // Saturates instead of wrapping when the KiB figure does not fit in 64 bits as bytes.
    if (key == "MemAvailable:") return kib > UINT64_MAX / 1024 ? UINT64_MAX : kib * 1024;
  }
  return std::nullopt;
}

std::optional<uint64_t> cgroup_room_bytes(std::string_view memory_max, std::string_view memory_current) {
  const auto max = parse_u64(memory_max);
  const auto current = parse_u64(memory_current);
  if (!max || !current) return std::nullopt;
  return *max > *current ? *max - *current : 0;
}

std::optional<uint64_t> forced_limit_room(std::string_view limit_mib, uint64_t resident) {
  const auto mib = parse_u64(limit_mib);
  // The upper bound is checked before multiplying, so the product cannot overflow.
  if (!mib || *mib == 0 || *mib > UINT64_MAX / 1048576) return std::nullopt;
  const uint64_t limit = *mib * 1048576;
  // Over the limit is one byte left, not 0, which callers read as unknown.
  return limit > resident ? limit - resident : 1;
}

uint64_t available_physical_memory() {
  const MemoryStatusFiles files = current_files();
  std::optional<uint64_t> available;
  if (const auto meminfo = read_text(files.meminfo)) available = meminfo_available_bytes(*meminfo);
  std::optional<uint64_t> room = cgroup_room(files);
  if (const char* forced = std::getenv("ZV_MEMORY_LIMIT_MB"); forced && *forced) {
    if (const auto cap = forced_limit_room(forced, resident_bytes())) room = room ? std::min(*room, *cap) : *cap;
  }
  // The group may have more room than the machine has free, or less, so the smaller figure holds.
  if (available && room) return std::min(*available, *room);
  return available ? *available : room.value_or(0);
}

void testing_set_memory_status_files(std::optional<MemoryStatusFiles> files) {
  std::lock_guard<std::mutex> lock(files_mutex());
  override_files() = std::move(files);
}

}  // namespace zv::system
