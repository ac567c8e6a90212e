/*
 * Checks with a counting resolver that simultaneous asks share one read, that reads stay off the
 * main thread, and that a full cache drops its oldest path.
 */
#include "controller/pick_photo/pick_shoot_time_cache.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>

#include "future_wait.h"

namespace zv {
namespace {

using testing_support::awaitResult;

TEST(PickShootTimeCache, MissesReadOffTheEventLoopOnceAndTheOldestGoFirst) {
  // Atomic because the resolver runs on a worker thread.
  std::atomic<int> reads{0};
  std::atomic<bool> onMainThread{false};
  QThread* const main = QCoreApplication::instance()->thread();
  PickShootTimeCache cache(
      [&](const QString& path) {
        ++reads;
        if (QThread::currentThread() == main) onMainThread = true;
        return qint64(path.size());
      },
      3);
  QFuture<qint64> first = cache.shootTimeMs("a.jpg");
  // Asked before the first result is awaited, so it has to join the running read.
  QFuture<qint64> same = cache.shootTimeMs("a.jpg");
  EXPECT_EQ(awaitResult(first), 5);
  EXPECT_EQ(awaitResult(same), 5);
  EXPECT_EQ(awaitResult(cache.shootTimeMs("a.jpg")), 5);
  EXPECT_EQ(reads, 1) << "one read for the shared miss and the hit";
  EXPECT_FALSE(onMainThread);

  // With room for three, bb and ccc fill the cache and dddd pushes out a.jpg.
  for (const char* p : {"bb.jpg", "ccc.jpg", "dddd.jpg"}) awaitResult(cache.shootTimeMs(p));
  EXPECT_EQ(cache.size(), 3);
  EXPECT_FALSE(cache.contains("a.jpg")) << "the oldest made room";
  EXPECT_TRUE(cache.contains("dddd.jpg"));
  EXPECT_EQ(PickShootTimeCache::kCapacity, 500);
}

}  // namespace
}  // namespace zv
