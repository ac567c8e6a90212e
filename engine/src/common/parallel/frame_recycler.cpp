#include "common/parallel/frame_recycler.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "common/parallel/parallel_prefault.hpp"
#include "common/parallel/parallel_rows.hpp"

namespace zv {

namespace {

constexpr std::size_t kMinRecycled = std::size_t(16) << 20;
constexpr std::size_t kMaxPooled = 4;
// Three 24-megapixel frames and a bit.
constexpr std::size_t kMaxPooledBytes = std::size_t(256) << 20;

struct FramePool {
  std::mutex lock;
  std::vector<std::vector<std::uint8_t>> frames;  // oldest first
  int users = 0;                                  // open FrameRecyclingScopes
};

FramePool& frame_pool() {
  static FramePool pool;
  return pool;
}

std::size_t pooled_bytes(const std::vector<std::vector<std::uint8_t>>& frames) {
  std::size_t total = 0;
  for (const auto& f : frames) total += f.capacity();
  return total;
}

// The smallest pooled buffer of at least n bytes, or an empty one.
std::vector<std::uint8_t> pooled_frame(std::size_t n) {
  std::vector<std::uint8_t> v;
  if (n < kMinRecycled) return v;
  FramePool& pool = frame_pool();
  const std::lock_guard guard(pool.lock);
  // The smallest that fits, so a small photo leaves the large frames.
  auto best = pool.frames.end();
  for (auto it = pool.frames.begin(); it != pool.frames.end(); ++it)
    if (it->capacity() >= n && (best == pool.frames.end() || it->capacity() < best->capacity())) best = it;
  if (best != pool.frames.end()) {
    v = std::move(*best);
    pool.frames.erase(best);
  }
  return v;
}

}  // namespace

std::vector<std::uint8_t> take_frame_bytes(std::size_t n) {
  std::vector<std::uint8_t> v = pooled_frame(n);
  if (v.capacity() < n) return prefaulted_vector<std::uint8_t>(n);
  // The old photo never shows through: every byte is cleared, on the pool
  // since the pages are already there.
  v.resize(std::min(v.size(), n));
  std::uint8_t* data = v.data();
  constexpr std::size_t kBlock = std::size_t(1) << 20;
  const std::size_t kept = v.size();
  parallel_rows((kept + kBlock - 1) / kBlock, [&](std::size_t a, std::size_t b) {
    const std::size_t from = a * kBlock, to = std::min(kept, b * kBlock);
    if (to > from) std::memset(data + from, 0, to - from);
  });
  v.resize(n);
  return v;
}

std::vector<std::uint8_t> take_frame_bytes_for_overwrite(std::size_t n) {
  std::vector<std::uint8_t> v = pooled_frame(n);
  if (v.capacity() < n) return prefaulted_vector<std::uint8_t>(n);
  // Only a tail the last photo did not reach is cleared (by the vector).
  v.resize(n);
  return v;
}

void recycle_frame_bytes(std::vector<std::uint8_t> bytes) {
  if (bytes.capacity() < kMinRecycled) return;
  std::vector<std::vector<std::uint8_t>> dropped;  // freed after the lock
  FramePool& pool = frame_pool();
  const std::lock_guard guard(pool.lock);
  if (pool.users == 0) {
    dropped.push_back(std::move(bytes));
    return;
  }
  pool.frames.push_back(std::move(bytes));
  while (pool.frames.size() > kMaxPooled || pooled_bytes(pool.frames) > kMaxPooledBytes) {
    dropped.push_back(std::move(pool.frames.front()));
    pool.frames.erase(pool.frames.begin());
  }
}

FrameRecyclingScope::FrameRecyclingScope() {
  FramePool& pool = frame_pool();
  const std::lock_guard guard(pool.lock);
  ++pool.users;
}

FrameRecyclingScope::~FrameRecyclingScope() {
  std::vector<std::vector<std::uint8_t>> dropped;  // freed after the lock
  FramePool& pool = frame_pool();
  const std::lock_guard guard(pool.lock);
  if (--pool.users == 0) dropped.swap(pool.frames);
}

std::size_t pooled_frame_bytes() {
  FramePool& pool = frame_pool();
  const std::lock_guard guard(pool.lock);
  return pooled_bytes(pool.frames);
}

}  // namespace zv
