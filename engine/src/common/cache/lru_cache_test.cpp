/*
 * Checks LruCache's eviction order and its size limit, first on one thread with exact contents,
 * then with four threads where only the final size is predictable.
 */
#include "common/cache/lru_cache.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zv {
namespace {

TEST(LruCache, InsertingPastTheBoundEvictsTheEntryUsedLongestAgo) {
  for (std::size_t bound : {std::size_t(64), std::size_t(100), std::size_t(48)}) {
    SCOPED_TRACE(bound);
    LruCache<std::string, int> cache(bound);
    for (std::size_t i = 0; i < bound; ++i) cache.put("k" + std::to_string(i), int(i));
    ASSERT_EQ(cache.get("k0"), 0);  // k0 is now the most recent; k1 the oldest
    // The cache is full, so this insert must push out exactly one entry: k1, because the read
    // above refreshed k0.
    cache.put("extra", -1);
    EXPECT_EQ(cache.size(), bound);
    EXPECT_FALSE(cache.get("k1").has_value());
    EXPECT_EQ(cache.get("k0"), 0);
    EXPECT_EQ(cache.get("extra"), -1);
    cache.put("k0", 7);  // replacing keeps the size
    EXPECT_EQ(cache.size(), bound);
    EXPECT_EQ(cache.get("k0"), 7);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
  }
  LruCache<int, int> none(0);
  none.put(1, 1);
  EXPECT_FALSE(none.get(1).has_value());
}

TEST(LruCache, ConcurrentUseKeepsTheBound) {
  LruCache<int, int> cache(48);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&cache, t] {
      // Keys from different threads never collide since i stays below 10000, so 8000 distinct keys
      // compete for 48 places.
      for (int i = 0; i < 2000; ++i) {
        cache.put(t * 10000 + i, i);
        (void)cache.get(t * 10000 + i / 2);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(cache.size(), 48u);
}

}  // namespace
}  // namespace zv
