#include "portrait_retouching/preview/source_cache.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <list>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

#include "common/image/resample.hpp"
#include "common/parallel/parallel_prefault.hpp"
#include "common/parallel/run_beside.hpp"

namespace zv::retouch_preview {

namespace {

struct Stamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written{};
  bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stamp_of(const std::string& path) {
  std::error_code ec;
  Stamp s;
  s.size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  s.written = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return s;
}

struct Entry {
  std::string path;
  Stamp stamp;
  uint32_t max_side = 0;
  image_utils::RetouchSource source;
};

std::mutex g_mutex;
std::list<Entry> g_entries;  // most recent first
// Decodes under way, by path and side; their end is told on g_decoded.
std::set<std::pair<std::string, uint32_t>> g_decoding;
std::condition_variable g_decoded;

uint32_t long_side(const Rgb8Image& image) { return std::max(image.width, image.height); }

// A kept photo's copy, its pictures' pages faulted in on the pool first: a
// 2000-pixel RAW preview's float picture copied on one thread took about
// 20 ms of the open that the stage waits for.
image_utils::RetouchSource kept_source_copy(const image_utils::RetouchSource& s) {
  image_utils::RetouchSource c;
  c.working = WorkingRgb{prefaulted_copy(s.working.data), s.working.width, s.working.height};
  c.rgb8 = Rgb8Image{s.rgb8.width, s.rgb8.height, prefaulted_copy(s.rgb8.data)};
  c.decoded_width = s.decoded_width;
  c.decoded_height = s.decoded_height;
  c.reduced = s.reduced;
  c.raw = s.raw;
  c.raw_samples = s.raw_samples;
  return c;
}

// The entry was decoded at least as large as `max_side` asks (0: full size).
bool serves(const Entry& e, uint32_t max_side) {
  if (e.max_side == max_side) return true;
  if (max_side == 0) return !e.source.reduced;
  return !e.source.reduced || long_side(e.source.rgb8) >= max_side;
}

}  // namespace

std::optional<image_utils::RetouchSource> cached_source(const std::string& path, uint32_t max_side) {
  const std::optional<Stamp> stamp = stamp_of(path);
  if (!stamp) return std::nullopt;
  image_utils::RetouchSource copy;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = std::find_if(g_entries.begin(), g_entries.end(), [&](const Entry& e) {
      return e.path == path && e.stamp == *stamp && serves(e, max_side);
    });
    if (it == g_entries.end()) return std::nullopt;
    g_entries.splice(g_entries.begin(), g_entries, it);
    const Rgb8Image& kept = it->source.rgb8;
    const auto [w, h] = image_utils::scale_to_long_side(kept.width, kept.height, max_side);
    if (w == kept.width && h == kept.height) return kept_source_copy(it->source);
    copy.rgb8 = kept;
    copy.decoded_width = it->source.decoded_width;
    copy.decoded_height = it->source.decoded_height;
    copy.raw = it->source.raw;
  }
  // Reduced outside the lock: other sessions' opens need not wait.
  const auto [w, h] = image_utils::scale_to_long_side(copy.rgb8.width, copy.rgb8.height, max_side);
  copy.rgb8 = image_utils::resize(copy.rgb8, w, h, image_utils::ResizeFilter::Lanczos3);
  copy.reduced = true;
  copy.working = working_rgb::from_srgb8(copy.rgb8);
  return copy;
}

namespace {

// Keeps `source`'s copy: `made` when the decode made one, else one made here.
void keep_source(const std::string& path, uint32_t max_side, const image_utils::RetouchSource& source,
                 std::shared_ptr<image_utils::RetouchSource> made) {
  const std::optional<Stamp> stamp = stamp_of(path);
  if (!stamp) return;
  std::list<Entry> dropped;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    // A larger decode of the same file serves this size too; keep it.
    for (const Entry& e : g_entries) {
      if (e.path == path && e.stamp == *stamp && long_side(e.source.rgb8) >= long_side(source.rgb8)) return;
    }
    for (auto it = g_entries.begin(); it != g_entries.end();) {
      const auto next = std::next(it);
      if (it->path == path) dropped.splice(dropped.end(), g_entries, it);
      it = next;
    }
    Entry entry{path, *stamp, max_side, made ? std::move(*made) : kept_source_copy(source)};
    g_entries.push_front(std::move(entry));
    while (g_entries.size() > kMaxCachedSources) dropped.splice(dropped.end(), g_entries, std::prev(g_entries.end()));
  }
  // Tens of megabytes each, freed on the helper thread: a switch that
  // drops the oldest photo need not wait for it.
  if (!dropped.empty()) free_beside(std::move(dropped));
}

}  // namespace

void remember_source(const std::string& path, uint32_t max_side, const image_utils::RetouchSource& source) {
  keep_source(path, max_side, source, nullptr);
}

Result<image_utils::RetouchSource> session_source(const std::string& path, uint32_t max_side,
                                                  const std::function<Result<image_utils::RetouchSource>()>& decode,
                                                  bool& reused) {
  const std::pair<std::string, uint32_t> key{path, max_side};
  {
    std::unique_lock<std::mutex> held(g_mutex);
    g_decoded.wait(held, [&] { return !g_decoding.count(key); });
    g_decoding.insert(key);
  }
  const auto done = [&key] {
    {
      std::lock_guard<std::mutex> guard(g_mutex);
      g_decoding.erase(key);
    }
    g_decoded.notify_all();
  };
  std::optional<image_utils::RetouchSource> kept;
  Result<image_utils::RetouchSource> out = make_error("");
  try {
    kept = cached_source(path, max_side);
    reused = kept.has_value();
    if (kept) {
      out = std::move(*kept);
    } else {
      out = decode();
      if (out) keep_source(path, max_side, *out, std::exchange(out->copy, nullptr));
    }
  } catch (...) {
    done();
    throw;
  }
  done();
  return out;
}

std::size_t kept_source_bytes() {
  std::lock_guard<std::mutex> guard(g_mutex);
  std::size_t n = 0;
  for (const Entry& e : g_entries)
    n += e.source.working.data.capacity() * sizeof(float) + e.source.rgb8.data.capacity();
  return n;
}

void testing_clear_source_cache() {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_entries.clear();
}

}  // namespace zv::retouch_preview
