// A pool warmed up front: every thread made at once, each running its step
// on a thread of its own, and a busy pool that cannot hold the steps for good.
#include "utils/pool_threads_up_front.h"

#include <QSet>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace zv {
namespace {

TEST(PoolThreadsUpFront, EachThreadRunsItsStepOnceOnAThreadOfItsOwn) {
  QThreadPool pool;
  pool.setMaxThreadCount(4);
  std::mutex lock;
  QSet<QThread*> threads;
  int steps = 0;
  makePoolThreadsUpFront(pool, [&] {
    const std::lock_guard held(lock);
    ++steps;
    threads.insert(QThread::currentThread());
  });
  ASSERT_TRUE(pool.waitForDone(20000));
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(threads.size(), 4) << "two steps shared a thread: a thread was left to be made later";
  EXPECT_FALSE(threads.contains(QThread::currentThread()));
  EXPECT_EQ(pool.expiryTimeout(), -1);
}

// One thread of two is held by earlier work: the steps' wait for each other
// ends after its bound, and both steps run on the one free thread, while
// without a bound they would wait for the held thread.
TEST(PoolThreadsUpFront, ABusyPoolEndsTheBoundedWait) {
  QThreadPool pool;
  pool.setMaxThreadCount(2);
  std::atomic<bool> release = false;
  std::atomic<bool> holding = false;
  pool.start([&] {
    holding = true;
    while (!release) QThread::msleep(5);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return holding.load(); }, 20000));
  std::atomic<int> steps = 0;
  makePoolThreadsUpFront(pool, [&] { ++steps; }, std::chrono::milliseconds(30));
  const bool stepsEnded = QTest::qWaitFor([&] { return steps == 2 && pool.activeThreadCount() == 1; }, 20000);
  release = true;
  ASSERT_TRUE(pool.waitForDone(20000));
  EXPECT_TRUE(stepsEnded) << "the steps waited on a thread the pool could not give them";
}

}  // namespace
}  // namespace zv
