/*
 * Drives put_or_rebuild through its three outcomes: a plain write, a write that fails once and
 * succeeds after the cache is emptied, and one that fails twice and is given up. Fragile supplies
 * the faults through a static counter shared by its instances, so the test sets it just before the
 * write that should fail.
 */
#include "live_portrait/chain/cache_rebuild.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "common/log/log_capture.hpp"

namespace zv::live_portrait {
namespace {

// A value whose move fails while `moves_to_fail` is above 0, as an
// allocation inside the cache's lock would.
struct Fragile {
  static inline int moves_to_fail = 0;
  int v = 0;
  explicit Fragile(int value) : v(value) {}
  Fragile(const Fragile&) = default;
  Fragile& operator=(const Fragile&) = default;
  Fragile(Fragile&& o) : v(o.v) {
    if (moves_to_fail > 0) {
      // Counted down before the throw, so exactly the requested number of moves fail and later
      // ones work again.
      --moves_to_fail;
      throw std::runtime_error("moved out of memory");
    }
  }
  Fragile& operator=(Fragile&& o) {
    v = o.v;
    return *this;
  }
};

TEST(CacheRebuild, FaultInsideAWriteEmptiesTheCacheAndKeepsServing) {
  LruCache<int, Fragile> cache(4);
  put_or_rebuild(cache, 1, Fragile(10), "motion");
  put_or_rebuild(cache, 2, Fragile(20), "motion");
  ASSERT_EQ(cache.size(), 2u);

  log::testing::ScopedCapture capture;
  // One failure spoils only the first put; the retry stores key 3 alone, hence size 1 and key 1
  // gone.
  Fragile::moves_to_fail = 1;
  put_or_rebuild(cache, 3, Fragile(30), "motion");
  EXPECT_EQ(capture.count(log::Level::Warn, "motion 缓存写入时出错，已清空重建"), 1u);
  EXPECT_EQ(cache.size(), 1u);
  ASSERT_TRUE(cache.get(3).has_value());
  EXPECT_EQ(cache.get(3)->v, 30);
  EXPECT_FALSE(cache.get(1).has_value());

  Fragile::moves_to_fail = 2;  // the rebuilt cache fails too: nothing kept, no throw
  put_or_rebuild(cache, 4, Fragile(40), "appearance");
  EXPECT_EQ(capture.count("appearance 缓存重建后仍无法写入，本次结果不缓存"), 1u);
  EXPECT_FALSE(cache.get(4).has_value());
  put_or_rebuild(cache, 5, Fragile(50), "appearance");
  EXPECT_EQ(cache.get(5)->v, 50);
}

}  // namespace
}  // namespace zv::live_portrait
