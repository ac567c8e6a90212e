// The engine's process-wide statics: each is built once on first use, even
// when many threads ask at the same moment, and comes into being empty with
// its bound.
#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <thread>
#include <vector>

#include "common/image/masks/feather_mask.hpp"
#include "common/system/system_info.hpp"
#include "live_portrait/appearance_cache.hpp"
#include "optimal_group_photo/ogp_statics.hpp"

namespace zv {
namespace {

using live_portrait::init_appearance_cache;
using optimal_group_photo::init_landmark_cache;
using optimal_group_photo::init_layer_cache;
using optimal_group_photo::init_preview_base_slot;

TEST(ProcessStatics, ConcurrentFirstUseBuildsEachOnceAndEmpty) {
  constexpr int kThreads = 12;
  std::latch start(kThreads);
  std::array<std::array<const void*, 5>, kThreads> seen{};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();  // every thread makes its first call at once
      seen[t] = {&init_appearance_cache(), &init_layer_cache(), &init_landmark_cache(), &init_preview_base_slot(),
                 &feather_mask()};
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << "thread " << t;

  EXPECT_EQ(init_appearance_cache().capacity(), 64u);
  EXPECT_EQ(init_layer_cache().capacity(), 100u);
  EXPECT_EQ(init_landmark_cache().capacity(), 48u);
  EXPECT_EQ(init_appearance_cache().size(), 0u);
  EXPECT_EQ(init_layer_cache().size(), 0u);
  EXPECT_EQ(init_landmark_cache().size(), 0u);
  auto& slot = init_preview_base_slot();
  std::lock_guard lock(slot.mutex);
  EXPECT_FALSE(slot.entry.has_value());
  EXPECT_FALSE(slot.broken);
}

// Fills a cache to its bound, touches the first key, adds one more: the
// second key (used longest ago) is gone, the first and the newest stay.
template <typename Cache, typename KeyOf, typename Value>
void expect_eviction_at_bound(Cache& cache, KeyOf key_of, const Value& value) {
  cache.clear();
  const std::size_t bound = cache.capacity();
  for (std::size_t i = 0; i < bound; ++i) cache.put(key_of(i), value);
  ASSERT_TRUE(cache.get(key_of(0)).has_value());
  cache.put(key_of(bound), value);
  EXPECT_EQ(cache.size(), bound);
  EXPECT_FALSE(cache.get(key_of(1)).has_value());
  EXPECT_TRUE(cache.get(key_of(0)).has_value());
  EXPECT_TRUE(cache.get(key_of(bound)).has_value());
  cache.clear();
}

TEST(ProcessStatics, EachCacheEvictsTheEntryUsedLongestAgoPastItsBound) {
  const auto number = [](std::size_t i) { return std::uint64_t(i) * 7919; };
  const auto text = [](std::size_t i) { return "face|" + std::to_string(i); };
  expect_eviction_at_bound(init_appearance_cache(), number, live_portrait::AppearanceFeature{{1}, {0.5f}});
  optimal_group_photo::CachedReplacement layer;
  layer.width = layer.height = 1;
  expect_eviction_at_bound(init_layer_cache(), number, layer);
  expect_eviction_at_bound(init_landmark_cache(), text, optimal_group_photo::LpLandmarks{});
}

TEST(ProcessStatics, PhysicalMemoryLineInWholeMebibytes) {
  EXPECT_EQ(system::physical_memory_line(uint64_t(16) << 30), "物理总内存: 16384 MB");
  EXPECT_EQ(system::physical_memory_line((uint64_t(1) << 20) - 1), "物理总内存: 0 MB");
}

}  // namespace
}  // namespace zv
